#include "extractor/bmpwriter.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include "io/file.h"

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

// The frame number `name` stands for as a frame file of `stem`: the stem, the
// number as "%04d" writes it (at least four digits, no other leading zero),
// then ".bmp"; nullopt for any other name.
std::optional<std::int32_t> FrameNumberOf(std::string_view name, std::string_view stem) {
    constexpr std::string_view kBmp = ".bmp";
    constexpr std::size_t kMinDigits = 4;
    constexpr std::size_t kMaxDigits = 10;  // 2147483647
    if (name.size() < stem.size() + kBmp.size() || !name.starts_with(stem) || !name.ends_with(kBmp))
        return std::nullopt;
    const std::string_view digits =
        name.substr(stem.size(), name.size() - stem.size() - kBmp.size());
    if (digits.size() < kMinDigits || digits.size() > kMaxDigits ||
        (digits.size() > kMinDigits && digits.front() == '0'))
        return std::nullopt;
    std::int64_t number = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        number = number * 10 + (digit - '0');
    }
    if (number > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(number);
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
    platform::File file;
    if (!file.Open(FrameFileName(prefix, frameNumber))) return false;
    WriteFrameBmp(file, pixels, header);
    return true;
}

void WriteFrameBmp(platform::File& file, const std::uint8_t* pixels,
                   const platform::BITMAPINFOHEADER* header) {
    const FrameBmpFile bmp = FrameBmp(pixels, header);
    file.Write({
        std::span<const std::uint8_t>(bmp.fileHeader.data(), bmp.fileHeader.size()),
        bmp.infoHeader,
        bmp.data,
    });
    file.Close();
}

std::optional<std::int32_t> FrameFileOfClip(const std::string& prefix, const std::string& clip,
                                            std::int32_t first, std::int32_t last) {
    // "out/f" names the files "f<number>.bmp" of the folder "out/".
    const std::size_t slash = prefix.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : prefix.substr(0, slash + 1);
    const std::string_view stem =
        std::string_view(prefix).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    std::optional<std::int32_t> found;
    for (const dirent* entry; (entry = ::readdir(dir.get())) != nullptr;) {
        const std::optional<std::int32_t> number = FrameNumberOf(entry->d_name, stem);
        if (!number || *number < std::max(first, 0) || *number > last) continue;
        if (found && *found < *number) continue;
        if (platform::SameFile(FrameFileName(prefix, *number), clip)) found = number;
    }
    return found;
}

}  // namespace kelvado
