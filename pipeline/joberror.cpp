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

}  // namespace pipeline
