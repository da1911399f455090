#pragma once
// Writes a packed frame as an uncompressed BMP file named
// <prefix><frame number, at least four digits>.bmp.
#include <cstdint>
#include <string>

#include "platform/bmpformat.h"

namespace kelvado {

// "%s%04d.bmp" with the prefix as a plain string: "out/f", 7 gives "out/f0007.bmp".
std::string FrameFileName(const std::string& prefix, std::int32_t frameNumber);

// Writes the frame to FrameFileName(prefix, frameNumber). False, creating
// nothing, when the file cannot be created; a write failure after that throws
// platform::FileException and leaves the partly written file on disk.
bool WriteFrameBmp(const std::string& prefix, const std::uint8_t* pixels,
                   const platform::BITMAPINFOHEADER* header, std::int32_t frameNumber);

}  // namespace kelvado
