#pragma once
// Reading of Windows and OS/2 BMP files.
//
// Accepted: the file header "BM", then one of the info headers
//   12 bytes  OS/2 1.x: 16-bit width and height, 1, 4, 8 or 24 bits, 3-byte colour entries
//   40 bytes  BITMAPINFOHEADER; with BI_BITFIELDS three 4-byte masks (red, green, blue)
//             follow it
//   52, 56    the same with the masks (and an alpha mask) inside the header
//   108, 124  V4 and V5 headers (masks inside; colour space and profile ignored)
// at 1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed, BI_BITFIELDS at 16 and 32 bits,
// RLE8 at 8 and RLE4 at 4 bits; rows bottom-up, or top-down for a negative height
// (uncompressed and bit-field images only).
//
// The image keeps the file's bytes and decodes a pixel when it is read, so its memory
// follows the size of the file, never the size its header claims: an RLE image adds
// a mark every 64 codes (at most an eighth of the file) from which reads decode.
// Pixel data that the file cuts short reads as zero bits, as does every pixel that an
// RLE image skips.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "image/bitmap.h"
#include "io/backgroundread.h"

namespace platform {

struct BmpHeader;  // what the headers of a file say

// Reads up to `count` bytes of a file from offset `at` into `out` and returns how
// many it read: fewer only where the file ends. Throws BitmapError when the file
// cannot be read.
using FileReader =
    std::function<std::int64_t(std::int64_t at, std::uint8_t* out, std::int64_t count)>;

class BmpImage {
  public:
    // Parses a whole BMP file and takes over its bytes. Throws BitmapError with the
    // text the user is shown; a file too short for its file header, an empty one
    // too, is "Stream read error".
    BmpImage(std::unique_ptr<std::uint8_t[]> file, std::size_t size);

    // Reads of a file of `size` bytes, through `read`, only what the rows that
    // `wanted` names (from the image's size) need: the headers, the colour table and
    // those rows' bytes, or of an RLE image its stream as far as the last of those
    // rows. The checks, errors and pixels are those of the whole file.
    // The bytes go into one buffer for all of the pixel data, `reuse` when it is
    // large enough; UnreadParts() names the parts of it still to be read.
    BmpImage(const FileReader& read, std::int64_t size, const RowsWanted& wanted,
             ByteBuffer* reuse = nullptr);

    // The parts of the file a load of some rows left unread, and where in the
    // image's buffer their bytes go: none once the image holds every row's bytes.
    const std::vector<FilePart>& UnreadParts() const { return unread_; }

    // Takes the unread parts as read, `got[i]` bytes of part i (fewer where the
    // file ended), and holds every row from then on: bytes that were not there
    // read as zero bits, as in a file cut short.
    void TakeRest(std::span<const std::int64_t> got);

    // Gives up the image's bytes, for another load to reuse; the image is then
    // no longer read.
    ByteBuffer ReleaseBytes() { return {std::move(file_), std::exchange(capacity_, 0)}; }

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Whether row y's pixels were read: always, for an image of a whole file.
    bool Holds(int y) const { return y >= heldFirst_ && y < heldLast_; }
    bool HoldsEveryRow() const { return heldFirst_ == 0 && heldLast_ == height_; }

    // The colour at (x, y), which lies inside the image on a row it holds. A colour
    // index beyond the file's colour table reads as black.
    ColourValue Pixel(int x, int y) const;

    // The colours of `count` pixels from (x, y) rightwards, all inside the image, on
    // a row it holds.
    void ReadRow(int x, int y, int count, ColourValue* out) const;

    // How the pixels of a file are stored, one row reader each.
    enum class Format {
        kIndexed1,
        kIndexed4,
        kIndexed8,
        kRle8,      // decoded when read, from the marks in rleMarks_
        kRle4,      // the same
        kBgr24,     // blue, green, red
        kBgrx32,    // blue, green, red, unused
        kMasked16,  // 16-bit words split by channels_
        kMasked32,  // 32-bit words split by channels_
    };

  private:
    // One colour channel of a bit-field pixel: the bits under `mask`, widened to 8 bits.
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;                          // lowest bit of the mask
        int bits = 0;                           // from the lowest to the highest bit of the mask
        std::array<std::uint8_t, 256> widen{};  // for bits <= 8: value -> 8-bit channel
    };

    // Where the RLE decoder stands before one code: the code's file offset and the
    // pixel it starts at (`row` counted from the first row of the file, `x` held
    // at the width once it passes the row's end, where nothing more is drawn).
    // Positions only grow along the stream, so marks kept every kRleMarkCodes
    // codes let a read start near the pixels it wants.
    struct RleMark {
        std::int64_t at;
        std::int32_t row;
        std::int32_t x;
        // Whether the mark's pixel comes before pixel (x, row) in the stream.
        bool Before(std::int64_t r, std::int64_t c) const { return row < r || (row == r && x < c); }
    };

    // The pixels one RLE code sets: `count` from (x, row), either a repeat of two
    // alternating indices or a literal run of indices stored at `offset`.
    struct RleStretch {
        std::int64_t row;
        std::int64_t x;
        std::int64_t count;
        std::int64_t offset;
        std::uint8_t first;
        std::uint8_t second;
        bool literal;
    };

    using RowReader = void (BmpImage::*)(int x, int y, int count, ColourValue* out) const;
    static const std::array<RowReader, 9> kRowReaders;

    // The row readers, one per format.
    void Indexed1Row(int x, int y, int count, ColourValue* out) const;
    void Indexed4Row(int x, int y, int count, ColourValue* out) const;
    void Indexed8Row(int x, int y, int count, ColourValue* out) const;
    void RleRow(int x, int y, int count, ColourValue* out) const;
    void Bgr24Row(int x, int y, int count, ColourValue* out) const;
    void Bgrx32Row(int x, int y, int count, ColourValue* out) const;
    void Masked16Row(int x, int y, int count, ColourValue* out) const;
    void Masked32Row(int x, int y, int count, ColourValue* out) const;

    // Reads the headers and the colour table from the file's first bytes at d and
    // sets up the image; returns where its pixel data starts.
    std::int64_t Parse(const std::uint8_t* d);
    // The colour table into palette_; returns where the pixel data starts.
    std::int64_t ReadColourTable(const BmpHeader& header, const std::uint8_t* d);
    // Where each pixel row lies, for images without compression.
    void LayRows(const BmpHeader& header, std::int64_t pixels);
    void SetMasks(const std::array<std::uint32_t, 3>& masks);
    // Marks the RLE stream from `from` on: all of it, or with `more` as far as
    // the decoder passes file row `lastRow`, reading the stream through `more` as
    // it goes. The marks must have room for the whole stream.
    void IndexRle(RleMark from, std::int64_t lastRow = INT64_MAX, const FileReader* more = nullptr);
    // Makes room for the marks of the whole stream from `at`.
    void ReserveRleMarks(std::int64_t at);
    // Reads at least `need` more bytes after the ones held (fewer where the file
    // ends), into the buffer that has room for the whole stream.
    void ReadMore(const FileReader& read, std::int64_t need);
    // Decodes the code at `mark` and moves the mark past it; false at the end of
    // the stream. `stretch` gets the pixels the code sets (none: count 0).
    bool RleStep(RleMark& mark, RleStretch& stretch) const;
    // The last mark at or before pixel (x, row).
    RleMark RleMarkBefore(std::int64_t row, std::int64_t x) const;
    std::uint8_t RleIndexOf(const RleStretch& stretch, std::int64_t x) const;
    bool Rle8() const { return format_ == Format::kRle8; }

    // File offset of the first byte of image row y (0 at the top).
    std::int64_t RowStart(int y) const { return rowOrigin_ + std::int64_t(y) * rowStep_; }
    // The file's byte at `at`, which the image holds.
    std::uint8_t Byte(std::int64_t at) const { return file_[at - base_]; }
    const std::uint8_t* At(std::int64_t at) const { return &file_[at - base_]; }
    // The little-endian value of `count` bytes at `at`; bytes past the end of the file
    // read as 0.
    std::uint32_t Bytes(std::int64_t at, int count) const;
    ColourValue Masked(std::uint32_t word) const;

    // The file's bytes from offset base_ to end_: all of them, or those the rows
    // held need (for an image without compression, from where those rows start;
    // the buffer has room from base_ for all of the pixel data).
    std::unique_ptr<std::uint8_t[]> file_;
    std::size_t capacity_ = 0;  // of file_
    std::int64_t base_ = 0;
    std::int64_t end_ = 0;
    std::int64_t size_ = 0;  // the file's
    int width_ = 0;
    int height_ = 0;
    int heldFirst_ = 0;  // the image rows held: heldFirst_ .. heldLast_ - 1
    int heldLast_ = 0;
    Format format_ = Format::kBgr24;
    std::int64_t rowOrigin_ = 0;  // file offset of image row 0 (the top row)
    std::int64_t rowStep_ = 0;    // from one image row to the next below it
    std::array<ColourValue, 256> palette_{};
    std::array<Channel, 3> channels_{};  // red, green, blue
    std::vector<RleMark> rleMarks_;
    // Where the stream ends: no pixel from there on is set. Of an image that holds
    // only some rows, where the marks end.
    RleMark rleEnd_{};
    std::vector<FilePart> unread_;
};

// The error for an image the system cannot hold: "System Error.  Code: 12." and the
// system's description of ENOMEM on a new line.
BitmapError OutOfMemoryError();

}  // namespace platform
