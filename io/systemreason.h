#pragma once
// The system's description of an error number, as the programs put it after
// what failed: "Cannot open file (No such file or directory)".
#include <string>

namespace platform {

// "(No such file or directory)" for ENOENT: strerror's text in parentheses.
std::string SystemReason(int error);

}  // namespace platform
