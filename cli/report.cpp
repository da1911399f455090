#include "cli/report.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "cli/stopsignal.h"

namespace c64anim {

void ReportError(const std::string& file, const std::string& cause) {
    std::fprintf(stderr, "c64anim: %s: %s\n", file.c_str(), cause.c_str());
}

void ReportError(const std::string& file, const std::string& cause, const std::string& kept) {
    ReportError(file, cause);
    if (!kept.empty()) std::fprintf(stderr, "c64anim: %s\n", kept.c_str());
}

void ReportError(const pipeline::JobError& error) {
    ReportError(error.File(), error.Cause(), error.Kept());
}

bool ReportMissingFolder(const std::string& out) {
    std::string folder = std::filesystem::path(out).parent_path().string();
    if (folder.empty()) folder = ".";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return false;  // the job says why
        ReportError(out, "the folder " + folder + " does not exist");
        return true;
    }
    if (S_ISDIR(status.st_mode)) return false;
    ReportError(out, folder + " is not a folder");
    return true;
}

std::string FramesText(std::int64_t first, std::int64_t count) {
    if (count <= 0) return "no frames";
    if (count == 1) return "frame " + std::to_string(first);
    return "frames " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

std::string FilesHold(const std::string& firstFile, const std::string& lastFile, std::int64_t first,
                      std::int64_t count) {
    if (count <= 1) return firstFile + " holds " + FramesText(first, count);
    return firstFile + " to " + lastFile + " hold " + FramesText(first, count);
}

void ReportStopped(const std::string& job, const std::string& held) {
    std::fprintf(stderr, "c64anim: %s stopped: %s\n", job.c_str(), held.c_str());
    EndBySignal(StopSignal());
}

}  // namespace c64anim
