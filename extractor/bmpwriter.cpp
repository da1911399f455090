#include "extractor/bmpwriter.h"

#include <cstdio>
#include <cstdlib>

#include "platform/file.h"

namespace kelvado {

namespace {

// Frames of this many bits per pixel or fewer carry a colour table.
constexpr int kMaxPalettedBits = 8;
// Room for "%04d" of any 32-bit number and its terminator.
constexpr std::size_t kNumberBufferSize = 16;

// Colour-table entries that follow the info header in a packed frame.
std::uint32_t ColourTableEntries(const platform::BITMAPINFOHEADER& header) {
    if (header.biBitCount > kMaxPalettedBits) return 0;
    return header.biClrUsed != 0 ? header.biClrUsed : 1u << header.biBitCount;
}

void PutLe16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t value) {
    PutLe16(at, value);
    PutLe16(at + 2, value >> 16);
}

}  // namespace

std::string FrameFileName(const std::string& prefix, std::int32_t frameNumber) {
    char number[kNumberBufferSize];
    const int length = std::snprintf(number, sizeof number, "%04d", static_cast<int>(frameNumber));
    std::string name;
    name.reserve(prefix.size() + static_cast<std::size_t>(length) + 4);
    name.append(prefix).append(number, static_cast<std::size_t>(length)).append(".bmp");
    return name;
}

FrameBmpFile FrameBmp(const std::uint8_t* pixels, const platform::BITMAPINFOHEADER* header) {
    // A top-down frame (negative height) keeps its header and its row order,
    // so the file stays a valid top-down BMP.
    const std::int64_t rows = std::llabs(static_cast<std::int64_t>(header->biHeight));
    const std::int64_t imageSize = platform::BmpRowSize(header->biWidth, header->biBitCount) * rows;
    const std::int64_t tableSize =
        static_cast<std::int64_t>(ColourTableEntries(*header)) * platform::kBmpColourEntrySize;
    const std::int64_t offBits =
        platform::kBmpFileHeaderSize + platform::kBmpInfoHeaderSize + tableSize;

    //   0  bfType "BM"   2  bfSize   6  reserved (two 16-bit words)   10  bfOffBits
    FrameBmpFile file{};
    PutLe16(file.fileHeader.data(), platform::kBmpSignature);
    PutLe32(file.fileHeader.data() + 2, static_cast<std::uint32_t>(offBits + imageSize));
    PutLe32(file.fileHeader.data() + 10, static_cast<std::uint32_t>(offBits));
    file.infoHeader = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(header),
                                                    platform::kBmpInfoHeaderSize);
    file.data =
        std::span<const std::uint8_t>(pixels, static_cast<std::size_t>(tableSize + imageSize));
    return file;
}

bool WriteFrameBmp(const std::string& prefix, const std::uint8_t* pixels,
                   const platform::BITMAPINFOHEADER* header, std::int32_t frameNumber) {
    const FrameBmpFile bmp = FrameBmp(pixels, header);
    platform::File file;
    if (!file.Open(FrameFileName(prefix, frameNumber))) return false;
    file.Write({
        std::span<const std::uint8_t>(bmp.fileHeader.data(), bmp.fileHeader.size()),
        bmp.infoHeader,
        bmp.data,
    });
    file.Close();
    return true;
}

}  // namespace kelvado
