#pragma once
// The program's messages on standard error: "c64anim: <file>: <cause>", then,
// for an output that failed midway, "c64anim: <what it keeps>".
#include <string>

#include "pipeline/joberror.h"

namespace c64anim {

void ReportError(const pipeline::JobError& error);
void ReportError(const std::string& file, const std::string& cause);
// The same, then what the output keeps when there is something to say.
void ReportError(const std::string& file, const std::string& cause, const std::string& kept);

}  // namespace c64anim
