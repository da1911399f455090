#include "pipeline/joberror.h"

#include <cstring>
#include <utility>

namespace pipeline {

JobError::JobError(std::string file, std::string cause, std::string kept)
    : std::runtime_error(file + ": " + cause),
      file_(std::move(file)),
      cause_(std::move(cause)),
      kept_(std::move(kept)) {}

std::string Counted(long long count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string SystemReason(int error) {
    return std::string("(") + std::strerror(error) + ")";
}

std::string FileKindReason(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) return "(a folder)";
    if (S_ISFIFO(status.st_mode)) return "(a FIFO, not a regular file)";
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "(a device, not a regular file)";
    return "(not a regular file)";
}

}  // namespace pipeline
