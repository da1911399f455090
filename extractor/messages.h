#pragma once
// The extractor's own message texts, shown by its dialogs and by the command
// line.
#include <cstdint>
#include <string>

namespace kelvado {

inline constexpr const char* kCannotOpenAvi = "Cannot open AVI file";
inline constexpr const char* kCannotSaveBmp = "Cannot save BMP file";
// A frame file of the range is the source clip itself (by its name or a link).
inline constexpr const char* kBmpFileIsAvi = "Cannot save BMP file over the source AVI file";

// "Cannot read frame <n> of the AVI file".
inline std::string CannotReadFrameText(std::int32_t frame) {
    return "Cannot read frame " + std::to_string(frame) + " of the AVI file";
}

}  // namespace kelvado
