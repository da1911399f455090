#include "cli/report.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "cli/stopsignal.h"

namespace c64anim {

namespace {

// The lines of this thread's innermost MessageLines; none: standard error.
thread_local MessageLines* taking = nullptr;

}  // namespace

MessageLines::MessageLines() : before_(std::exchange(taking, this)) {}

MessageLines::~MessageLines() {
    taking = before_;
}

std::vector<std::string> MessageLines::Take() {
    return std::exchange(lines_, {});
}

void Say(const std::string& line) {
    if (taking != nullptr)
        taking->lines_.push_back(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void ReportError(const std::string& file, const std::string& cause) {
    Say("c64anim: " + file + ": " + cause);
}

void ReportError(const std::string& file, const std::string& cause, const std::string& kept) {
    ReportError(file, cause);
    if (!kept.empty()) Say("c64anim: " + kept);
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

void ReportHeld(const std::string& job, const std::string& held) {
    Say("c64anim: " + job + " stopped: " + held);
}

void ReportStopped(const std::string& job, const std::string& held) {
    ReportHeld(job, held);
    EndBySignal(StopSignal());
}

}  // namespace c64anim
