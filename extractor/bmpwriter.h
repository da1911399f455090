#pragma once
// Writes a packed frame as an uncompressed BMP file named
// <prefix><frame number, at least four digits>.bmp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "image/bmpformat.h"
#include "io/file.h"

namespace kelvado {

// "%s%04d.bmp" with the prefix as a plain string: "out/f", 7 gives "out/f0007.bmp".
std::string FrameFileName(const std::string& prefix, std::int32_t frameNumber);

// A packed frame as the BMP file the extractor writes: the 14-byte file
// header, the frame's 40-byte info header, then its colour table (at 8 bits or
// fewer) and its pixel rows, which follow each other in the packed frame.
struct FrameBmpFile {
    std::array<std::uint8_t, platform::kBmpFileHeaderSize> fileHeader;
    std::span<const std::uint8_t> infoHeader;
    std::span<const std::uint8_t> data;

    std::size_t Size() const { return fileHeader.size() + infoHeader.size() + data.size(); }
};
FrameBmpFile FrameBmp(const std::uint8_t* pixels, const platform::BITMAPINFOHEADER* header);

// Writes the frame to FrameFileName(prefix, frameNumber). False, creating
// nothing, when the file cannot be created; a write failure after that throws
// platform::FileException and leaves the partly written file on disk.
bool WriteFrameBmp(const std::string& prefix, const std::uint8_t* pixels,
                   const platform::BITMAPINFOHEADER* header, std::int32_t frameNumber);
// The same into a file opened for it, which is closed afterwards.
void WriteFrameBmp(platform::File& file, const std::uint8_t* pixels,
                   const platform::BITMAPINFOHEADER* header);

// The first frame from `first` to `last` (of those from 0 on) whose file under
// `prefix` is the file `clip`, by a name of its own or a link to it: writing
// that frame would destroy the clip. Found among the files of the prefix's
// folder; nullopt when there is none (or the folder cannot be listed).
std::optional<std::int32_t> FrameFileOfClip(const std::string& prefix, const std::string& clip,
                                            std::int32_t first, std::int32_t last);

}  // namespace kelvado
