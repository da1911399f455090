#pragma once
// Writing a file of sample media in one piece.
#include <cstdint>
#include <span>
#include <string>

namespace samples {

// Writes `bytes` to the file at `path`, replacing it; false when it cannot be written.
bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace samples
