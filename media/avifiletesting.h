#pragma once
// What the tests observe of the AVI file API beyond its results; no program
// uses it.
#include <cstdint>

namespace platform::testing {

// How many GetFrame calls the process has made so far, on any decoder.
std::uint64_t GetFrameCalls();

}  // namespace platform::testing
