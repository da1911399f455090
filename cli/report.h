#pragma once
// The program's messages on standard error: "c64anim: <file>: <cause>", then,
// for an output that failed midway, "c64anim: <what it keeps>".
#include <string>

#include "pipeline/joberror.h"

namespace c64anim {

void ReportError(const pipeline::JobError& error);
void ReportError(const std::string& file, const std::string& cause);

}  // namespace c64anim
