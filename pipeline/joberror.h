#pragma once
// The one error of the pipeline's jobs: the file it concerns, the cause in the
// programs' own words, and what the job's output keeps when it ended midway.
#include <sys/stat.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "io/systemreason.h"

namespace pipeline {

class JobError : public std::runtime_error {
  public:
    // kept: what stays of the output ("out.ani keeps the 12 frames ..."),
    // empty when nothing was written.
    JobError(std::string file, std::string cause, std::string kept = {});

    const std::string& File() const { return file_; }
    const std::string& Cause() const { return cause_; }
    const std::string& Kept() const { return kept_; }

  private:
    std::string file_;
    std::string cause_;
    std::string kept_;
};

// "1 frame", "12 frames": a count and its noun.
std::string Counted(long long count, const std::string& noun);

// The system's description of an error number, as in "(No such file or directory)".
using platform::SystemReason;

// Why `path` cannot be read as a file: "(No such file or directory)", "(a
// folder)", "(a device, not a regular file)", "(Permission denied)"; none when
// it can.
std::optional<std::string> UnreadableReason(const std::string& path);

// What a name stands for that is no regular file, as a reason: "(a folder)",
// "(a FIFO, not a regular file)", "(a device, not a regular file)".
std::string FileKindReason(const struct stat& status);

}  // namespace pipeline
