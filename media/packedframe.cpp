#include "media/packedframe.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace platform {

bool PackedFrame::Reset(std::int32_t width, std::int32_t height, int bitCount) {
    size_ = 0;
    if (width <= 0 || height <= 0 || (bitCount != 24 && bitCount != 8)) return false;
    const std::int64_t rowSize = BmpRowSize(width, bitCount);
    const std::int64_t tableSize = bitCount == 8 ? kColourTableEntries * kBmpColourEntrySize : 0;
    const std::int64_t imageSize = rowSize * height;
    if (imageSize > std::numeric_limits<std::uint32_t>::max() - kBmpInfoHeaderSize - tableSize)
        return false;
    const auto size = static_cast<std::size_t>(kBmpInfoHeaderSize + tableSize + imageSize);
    if (size > capacity_) {
        // Not value-initialised: the conversion writes every picture byte.
        bytes_.reset(new std::uint8_t[size]);
        capacity_ = size;
    }
    BITMAPINFOHEADER header{};
    header.biSize = kBmpInfoHeaderSize;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<std::uint16_t>(bitCount);
    header.biCompression = kBiRgb;
    header.biSizeImage = static_cast<std::uint32_t>(imageSize);
    header.biClrUsed = bitCount == 8 ? kColourTableEntries : 0;
    std::memcpy(bytes_.get(), &header, sizeof header);
    rows_ = bytes_.get() + kBmpInfoHeaderSize + tableSize;
    rowSize_ = static_cast<std::size_t>(rowSize);
    height_ = static_cast<std::size_t>(height);
    size_ = size;
    // The rows' padding is written as zero bytes, never left as it was.
    const std::size_t used = static_cast<std::size_t>(width) * (bitCount / 8);
    if (used < rowSize_)
        for (std::size_t y = 0; y < height_; ++y)
            std::memset(rows_ + y * rowSize_ + used, 0, rowSize_ - used);
    return true;
}

std::span<std::uint8_t> PackedFrame::ColourTable() {
    std::uint8_t* table = bytes_.get() + kBmpInfoHeaderSize;
    return {table, static_cast<std::size_t>(rows_ - table)};
}

std::span<const std::uint8_t> PackedFrame::ColourTable() const {
    const std::uint8_t* table = bytes_.get() + kBmpInfoHeaderSize;
    return {table, static_cast<std::size_t>(rows_ - table)};
}

void PackedFrame::Swap(PackedFrame& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(capacity_, other.capacity_);
    std::swap(size_, other.size_);
    std::swap(rows_, other.rows_);
    std::swap(rowSize_, other.rowSize_);
    std::swap(height_, other.height_);
}

}  // namespace platform
