#pragma once
// The packed frame the AVI frame decoder hands out, in one block of memory:
//
//   BITMAPINFOHEADER  40 bytes: biBitCount 24, or 8 with biClrUsed 256
//   colour table      at 8 bits only: 256 entries of blue, green, red, 0
//   pixel rows        bottom-up (the picture's last row first), each padded
//                     to a multiple of 4 bytes
//
// The block holds nothing else: it ends with the last row's padding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "image/bmpformat.h"

namespace platform {

class PackedFrame {
  public:
    // Colour-table entries of an 8-bit frame.
    static constexpr int kColourTableEntries = 256;

    PackedFrame() = default;
    PackedFrame(PackedFrame&&) noexcept = default;
    PackedFrame& operator=(PackedFrame&&) noexcept = default;

    // Lays out a frame of `width` x `height` at 24 or 8 bits per pixel and fills
    // in its header; colour table and rows are left as they are. The memory is
    // kept from one frame to the next. False, and the frame empty, when the
    // size is not positive or the image does not fit a 32-bit size.
    bool Reset(std::int32_t width, std::int32_t height, int bitCount);

    bool Empty() const { return size_ == 0; }
    const BITMAPINFOHEADER* Header() const {
        return reinterpret_cast<const BITMAPINFOHEADER*>(bytes_.get());
    }
    std::int32_t Width() const { return Header()->biWidth; }
    std::int32_t Height() const { return Header()->biHeight; }
    int BitCount() const { return Header()->biBitCount; }
    std::size_t RowSize() const { return rowSize_; }

    // 256 entries at 8 bits per pixel, empty at 24.
    std::span<std::uint8_t> ColourTable();
    std::span<const std::uint8_t> ColourTable() const;
    // Row y of the picture, counted from its top row 0.
    std::uint8_t* PictureRow(std::int32_t y) { return rows_ + (height_ - 1 - y) * rowSize_; }
    const std::uint8_t* PictureRow(std::int32_t y) const {
        return rows_ + (height_ - 1 - y) * rowSize_;
    }
    // All rows, in their bottom-up order.
    std::span<std::uint8_t> Rows() { return {rows_, rowSize_ * height_}; }
    // The whole block: header, colour table and rows.
    std::span<const std::uint8_t> Bytes() const { return {bytes_.get(), size_}; }

    void Swap(PackedFrame& other) noexcept;

  private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::uint8_t* rows_ = nullptr;
    std::size_t rowSize_ = 0;
    std::size_t height_ = 0;
};

}  // namespace platform
