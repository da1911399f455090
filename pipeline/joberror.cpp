#include "pipeline/joberror.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "io/uniquefd.h"

namespace pipeline {

JobError::JobError(std::string file, std::string cause, std::string kept)
    : std::runtime_error(file + ": " + cause),
      file_(std::move(file)),
      cause_(std::move(cause)),
      kept_(std::move(kept)) {}

std::string Counted(long long count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::optional<std::string> UnreadableReason(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return SystemReason(errno);
    if (!S_ISREG(status.st_mode)) return FileKindReason(status);
    const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) return SystemReason(errno);
    return std::nullopt;
}

std::string FileKindReason(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return "(a folder)";
    if (S_ISFIFO(status.st_mode)) return "(a FIFO, not a regular file)";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "(a device, not a regular file)";
    return "(not a regular file)";
}

}  // namespace pipeline
