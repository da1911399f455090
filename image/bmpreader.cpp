#include "image/bmpreader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "image/bmpformat.h"
#include "image/cpufeatures.h"

namespace platform {

namespace {

// Info-header sizes: OS/2 1.x, Windows 3 and its extensions with masks, V4, V5.
constexpr std::uint32_t kOs2HeaderSize = 12;
constexpr std::uint32_t kV2HeaderSize = 52;   // + red, green and blue masks
constexpr std::uint32_t kV3HeaderSize = 56;   // + alpha mask
constexpr std::uint32_t kV4HeaderSize = 108;  // + colour space
constexpr std::uint32_t kV5HeaderSize = 124;  // + rendering intent and profile
// The file header's field that says where the pixel rows start.
constexpr int kOffBitsField = 10;
// The 4-byte field that holds the info-header size.
constexpr int kHeaderSizeField = 4;
// Three 4-byte bit-field masks, after a 40-byte header or inside a larger one.
constexpr int kMaskBytes = 12;
// An OS/2 colour-table entry: blue, green, red.
constexpr int kOs2ColourEntrySize = 3;

using Masks = std::array<std::uint32_t, 3>;  // red, green, blue
// The default 16-bit layout: 5 bits each of red, green and blue, top bit unused.
constexpr Masks kMasks555 = {0x7C00, 0x03E0, 0x001F};

// RLE escapes: a count byte of 0 followed by one of these.
constexpr std::uint8_t kRleEndOfLine = 0;
constexpr std::uint8_t kRleEndOfBitmap = 1;
constexpr std::uint8_t kRleDelta = 2;
// An RLE image keeps where the decoder stands every this many codes: a read
// decodes at most this many codes before it reaches its first pixel.
constexpr std::int64_t kRleMarkCodes = 64;
// The longest RLE code: a literal run of 255 indices, padded to 16 bits.
constexpr std::int64_t kRleLongestCode = 2 + 256;
// The first read of an RLE stream when only some rows are wanted; each further
// one doubles what is held.
constexpr std::int64_t kRleFirstRead = 64 * 1024;

[[noreturn]] void ThrowInvalid() {
    throw BitmapError("Bitmap image is not valid");
}

[[noreturn]] void ThrowShort() {
    throw BitmapError("Stream read error");
}

std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// A colour value from blue, green and red bytes.
ColourValue FromBgr(const std::uint8_t* p) {
    return ColourValue(p[2]) | ColourValue(p[1]) << 8 | ColourValue(p[0]) << 16;
}

// Pixels 3 bytes apart, blue first, to colour values, a plain loop.
void ConvertBgr24(const std::uint8_t* p, int count, ColourValue* out) {
    for (int i = 0; i < count; ++i, p += 3) out[i] = FromBgr(p);
}

#if defined(__x86_64__)

// The same eight pixels at a time with AVX2: each 32-byte load covers 8 pixels
// and 8 bytes more, so it runs only while `readable` bytes from p allow that.
__attribute__((target("avx2"))) void ConvertBgr24Avx2(const std::uint8_t* p, int count,
                                                      std::int64_t readable, ColourValue* out) {
    // Bytes 0-15 into the low half, 12-27 into the high one; in each half the
    // byte shuffle turns four blue, green, red triples into red, green, blue, 0.
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    const __m256i swap = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                                          2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    int i = 0;
    for (; i + 8 <= count && std::int64_t(i) * 3 + 32 <= readable; i += 8) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i * 3));
        const __m256i pixels =
            _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(bytes, halves), swap);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), pixels);
    }
    ConvertBgr24(p + i * 3, count - i, out + i);
}

#endif

}  // namespace

BitmapError OutOfMemoryError() {
    return BitmapError("System Error.  Code: " + std::to_string(ENOMEM) + ".\n" +
                       std::strerror(ENOMEM));
}

namespace {

using Format = BmpImage::Format;

// The pixel layouts a file may have: its compression and bit count, whether a
// Windows header may store its rows top-down, whether an OS/2 1.x header may
// give it, how its pixels are read, and for bit-field formats the fixed masks
// (none: the file's own).
struct PixelKind {
    std::uint32_t compression;
    unsigned bitCount;
    bool topDown;
    bool os2;
    Format format;
    const Masks* masks = nullptr;
};

constexpr PixelKind kPixelKinds[] = {
    {kBiRgb, 1, true, true, Format::kIndexed1},
    {kBiRgb, 4, true, true, Format::kIndexed4},
    {kBiRgb, 8, true, true, Format::kIndexed8},
    {kBiRgb, 16, true, false, Format::kMasked16, &kMasks555},
    {kBiRgb, 24, true, true, Format::kBgr24},
    {kBiRgb, 32, true, false, Format::kBgrx32},
    {kBiRle8, 8, false, false, Format::kRle8},
    {kBiRle4, 4, false, false, Format::kRle4},
    {kBiBitfields, 16, true, false, Format::kMasked16},
    {kBiBitfields, 32, true, false, Format::kMasked32},
};

}  // namespace

// What the headers of a file say, whichever kind of info header it has.
struct BmpHeader {
    std::uint32_t offBits = 0;  // where the file header says the pixel rows start
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    const PixelKind* kind = nullptr;
    std::uint64_t colours = 0;  // colour-table entries the file claims
    int entrySize = kBmpColourEntrySize;
    std::int64_t tableStart = 0;
    Masks masks{};  // with BI_BITFIELDS
};

namespace {

// The row of kPixelKinds for a compression and bit count, or "not valid".
const PixelKind& KindOf(std::uint32_t compression, unsigned bitCount) {
    for (const PixelKind& kind : kPixelKinds)
        if (kind.compression == compression && kind.bitCount == bitCount) return kind;
    ThrowInvalid();
}

// OS/2 1.x: 16-bit width and height, no compression, 3-byte colour entries, rows
// bottom-up.
void ReadOs2Header(const std::uint8_t* h, std::uint32_t, std::int64_t size, BmpHeader& header) {
    if (size < header.tableStart) ThrowShort();
    header.width = U16(h + 4);
    header.height = U16(h + 6);
    if (U16(h + 8) != 1) ThrowInvalid();  // planes
    header.kind = &KindOf(kBiRgb, U16(h + 10));
    if (!header.kind->os2) ThrowInvalid();
    header.entrySize = kOs2ColourEntrySize;
    if (header.kind->bitCount <= 8) {
        header.colours = std::uint64_t(1) << header.kind->bitCount;
        // Writers that store a shorter table say so only by where the pixels start.
        const std::int64_t tableSize = std::int64_t(header.colours) * header.entrySize;
        if (header.offBits >= header.tableStart && header.offBits < header.tableStart + tableSize)
            header.colours = std::uint64_t(header.offBits - header.tableStart) / header.entrySize;
    }
}

// Windows 3 (40 bytes; bit-field masks follow it) and the larger headers that
// hold the masks themselves.
void ReadWindowsHeader(const std::uint8_t* h, std::uint32_t headerSize, std::int64_t size,
                       BmpHeader& header) {
    if (size < header.tableStart) ThrowShort();
    BITMAPINFOHEADER info;
    std::memcpy(&info, h, sizeof info);
    if (info.biPlanes != 1) ThrowInvalid();
    if (info.biWidth < 0 || info.biHeight == std::numeric_limits<std::int32_t>::min())
        ThrowInvalid();
    header.width = info.biWidth;
    header.topDown = info.biHeight < 0;
    header.height = header.topDown ? -std::int64_t(info.biHeight) : info.biHeight;
    header.kind = &KindOf(info.biCompression, info.biBitCount);
    if (header.topDown && !header.kind->topDown) ThrowInvalid();
    if (info.biBitCount <= 8)
        header.colours = info.biClrUsed != 0 ? info.biClrUsed : std::uint64_t(1) << info.biBitCount;
    if (info.biCompression == kBiBitfields) {
        if (headerSize == kBmpInfoHeaderSize) {
            if (size < header.tableStart + kMaskBytes) ThrowShort();
            header.tableStart += kMaskBytes;
        }
        const std::uint8_t* masks = h + kBmpInfoHeaderSize;
        header.masks = {U32(masks), U32(masks + 4), U32(masks + 8)};
    }
}

// The info headers by their size.
struct HeaderKind {
    std::uint32_t size;
    void (*read)(const std::uint8_t* h, std::uint32_t headerSize, std::int64_t size,
                 BmpHeader& header);
};

constexpr HeaderKind kHeaderKinds[] = {
    {kOs2HeaderSize, ReadOs2Header},    {kBmpInfoHeaderSize, ReadWindowsHeader},
    {kV2HeaderSize, ReadWindowsHeader}, {kV3HeaderSize, ReadWindowsHeader},
    {kV4HeaderSize, ReadWindowsHeader}, {kV5HeaderSize, ReadWindowsHeader},
};

// The file header and the info header of the `size` bytes at d.
BmpHeader ReadHeaders(const std::uint8_t* d, std::int64_t size) {
    if (size < kBmpFileHeaderSize) ThrowShort();
    if (U16(d) != kBmpSignature) ThrowInvalid();
    BmpHeader header;
    header.offBits = U32(d + kOffBitsField);
    if (size < kBmpFileHeaderSize + kHeaderSizeField) ThrowShort();
    const std::uint32_t headerSize = U32(d + kBmpFileHeaderSize);
    header.tableStart = kBmpFileHeaderSize + std::int64_t(headerSize);
    for (const HeaderKind& kind : kHeaderKinds) {
        if (kind.size == headerSize) {
            kind.read(d + kBmpFileHeaderSize, headerSize, size, header);
            return header;
        }
    }
    ThrowInvalid();
}

}  // namespace

BmpImage::BmpImage(std::unique_ptr<std::uint8_t[]> file, std::size_t size)
    : file_(std::move(file)), capacity_(size), end_(std::int64_t(size)), size_(std::int64_t(size)) {
    const std::int64_t pixels = Parse(file_.get());
    heldLast_ = height_;
    if (format_ == Format::kRle8 || format_ == Format::kRle4) {
        ReserveRleMarks(pixels);
        IndexRle({pixels, 0, 0});
    }
}

BmpImage::BmpImage(const FileReader& read, std::int64_t size, const RowsWanted& wanted,
                   ByteBuffer* reuse)
    : size_(size) {
    // The headers and the first 256 entries of the colour table lie in these bytes,
    // whichever kind of header the file has.
    constexpr std::int64_t kHeadersAndTable =
        kBmpFileHeaderSize + kV5HeaderSize + kMaskBytes + 256 * kBmpColourEntrySize;
    std::uint8_t prefix[kHeadersAndTable];
    const std::int64_t asked = std::min(size_, kHeadersAndTable);
    if (const std::int64_t got = read(0, prefix, asked); got < asked) size_ = got;
    const std::int64_t pixels = Parse(prefix);

    const RowRange rows = wanted(width_, height_);
    heldFirst_ = int(std::clamp<std::int64_t>(rows.first, 0, height_));
    heldLast_ = int(std::clamp<std::int64_t>(rows.last, heldFirst_, height_));
    const bool rle = format_ == Format::kRle8 || format_ == Format::kRle4;
    // One buffer for all the pixel data the file holds; the rows wanted are read
    // into their place in it now, the rest later into theirs.
    const std::int64_t dataEnd =
        rle ? size_ : std::min(pixels + std::abs(rowStep_) * std::int64_t(height_), size_);
    base_ = end_ = pixels;
    try {
        if (dataEnd > pixels) {
            const std::size_t bytes = std::size_t(dataEnd - pixels);
            if (reuse != nullptr && reuse->size >= bytes) {
                file_ = std::move(reuse->bytes);
                capacity_ = std::exchange(reuse->size, 0);
            } else {
                file_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
                capacity_ = bytes;
            }
        }
        if (rle) {
            // File rows count from the bottom: the top row wanted is the last one
            // the stream reaches, and every row below it comes with it.
            const std::int64_t lastRow =
                heldFirst_ == heldLast_ ? -1 : std::int64_t(height_) - 1 - heldFirst_;
            heldFirst_ = 0;
            heldLast_ = height_;
            ReserveRleMarks(pixels);
            IndexRle({pixels, 0, 0}, lastRow, &read);
            if (!HoldsEveryRow() && end_ < size_)
                unread_.push_back({end_, file_.get() + (end_ - base_), size_ - end_});
            return;
        }
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    if (dataEnd <= pixels) {
        // No pixel data in the file: every pixel reads as zero bits.
        heldFirst_ = 0;
        heldLast_ = height_;
        return;
    }
    // The rows wanted lie together in the file, in one order or the other.
    std::int64_t first = dataEnd;
    std::int64_t last = dataEnd;
    if (heldFirst_ < heldLast_) {
        const std::int64_t top = RowStart(heldFirst_);
        const std::int64_t bottom = RowStart(heldLast_ - 1);
        first = std::min(std::min(top, bottom), dataEnd);
        last = std::min(std::max(top, bottom) + std::abs(rowStep_), dataEnd);
    }
    end_ = first;
    if (last > first) {
        end_ += read(first, file_.get() + (first - base_), last - first);
        if (end_ < last) size_ = end_;
    }
    if (first > base_) unread_.push_back({base_, file_.get(), first - base_});
    if (end_ == last && last < dataEnd)
        unread_.push_back({end_, file_.get() + (end_ - base_), dataEnd - end_});
}

void BmpImage::TakeRest(std::span<const std::int64_t> got) {
    for (std::size_t i = 0; i < unread_.size(); ++i) {
        const FilePart& part = unread_[i];
        const std::int64_t read = i < got.size() ? got[i] : 0;
        if (part.at < end_) {
            // Before the bytes held: what was not there reads as zero bits.
            std::fill(part.out + read, part.out + part.count, std::uint8_t{0});
        } else {
            end_ += read;
            if (read < part.count) size_ = end_;
        }
    }
    unread_.clear();
    if (format_ == Format::kRle8 || format_ == Format::kRle4) IndexRle(rleEnd_);
    heldFirst_ = 0;
    heldLast_ = height_;
}

std::int64_t BmpImage::Parse(const std::uint8_t* d) {
    const BmpHeader header = ReadHeaders(d, size_);
    const std::int64_t pixels = ReadColourTable(header, d);
    width_ = int(header.width);
    height_ = int(header.height);
    format_ = header.kind->format;
    if (format_ == Format::kMasked16 || format_ == Format::kMasked32)
        SetMasks(header.kind->masks != nullptr ? *header.kind->masks : header.masks);
    if (format_ != Format::kRle8 && format_ != Format::kRle4) LayRows(header, pixels);
    return pixels;
}

std::int64_t BmpImage::ReadColourTable(const BmpHeader& header, const std::uint8_t* d) {
    // The colour table must be there in full; indices beyond it read as black.
    const std::int64_t tableEnd =
        header.tableStart + std::int64_t(header.colours) * header.entrySize;
    if (header.colours > std::uint64_t(size_) || tableEnd > size_) ThrowShort();
    const std::uint8_t* table = d + header.tableStart;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(header.colours, palette_.size()); ++i)
        palette_[i] = FromBgr(table + std::int64_t(i) * header.entrySize);
    // Pixel rows start where the file header says, unless that points into the headers.
    return header.offBits >= tableEnd ? std::int64_t(header.offBits) : tableEnd;
}

void BmpImage::LayRows(const BmpHeader& header, std::int64_t pixels) {
    // An image whose pixel rows a 64-bit byte count cannot address is one the system
    // cannot hold.
    const std::int64_t rowSize = BmpRowSize(header.width, int(header.kind->bitCount));
    std::int64_t imageSize = 0;
    if (__builtin_mul_overflow(rowSize, header.height, &imageSize) ||
        __builtin_add_overflow(imageSize, pixels, &imageSize))
        throw OutOfMemoryError();
    if (header.topDown) {
        rowOrigin_ = pixels;
        rowStep_ = rowSize;
    } else {
        rowOrigin_ = pixels + (header.height - 1) * rowSize;
        rowStep_ = -rowSize;
    }
}

void BmpImage::SetMasks(const std::array<std::uint32_t, 3>& masks) {
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        Channel& c = channels_[i];
        c.mask = masks[i];
        if (c.mask == 0) continue;
        c.shift = std::countr_zero(c.mask);
        c.bits = std::bit_width(c.mask) - c.shift;
        if (c.bits > 8) continue;
        // Fewer than 8 bits widen by repeating them from the top: 5-bit abcde
        // becomes abcdeabc, so 0 stays 0 and the largest value becomes 255.
        for (std::uint32_t v = 0; v < (1u << c.bits); ++v) {
            std::uint32_t wide = 0;
            for (int filled = 0; filled < 8; filled += c.bits) wide |= v << (8 - c.bits) >> filled;
            c.widen[v] = std::uint8_t(wide);
        }
    }
}

void BmpImage::ReserveRleMarks(std::int64_t at) {
    // At most one code per two bytes of the stream: the marks take at most an
    // eighth of it and are reserved before they are made, so they never double
    // (one more for a mark where the indexing of some rows stopped).
    const std::int64_t stream = std::max<std::int64_t>(size_ - at, 0);
    try {
        rleMarks_.reserve(std::size_t(stream / 2 / kRleMarkCodes + 2));
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    } catch (const std::length_error&) {
        throw OutOfMemoryError();
    }
}

void BmpImage::IndexRle(RleMark from, std::int64_t lastRow, const FileReader* more) {
    RleMark mark = from;
    RleStretch stretch;
    for (std::int64_t code = 0;; ++code) {
        if (mark.row > lastRow) {
            // The rows below the one reached are complete.
            heldFirst_ = height_ - mark.row;
            break;
        }
        // Every code lies in the bytes held, up to the end of the file.
        if (more != nullptr && end_ < size_ && mark.at + kRleLongestCode > end_)
            ReadMore(*more, mark.at + kRleLongestCode - end_);
        if (code % kRleMarkCodes == 0) rleMarks_.push_back(mark);
        if (!RleStep(mark, stretch)) break;
    }
    rleEnd_ = mark;
}

void BmpImage::ReadMore(const FileReader& read, std::int64_t need) {
    // What is read grows by doubling, so a stream needed only in part is read
    // not much further than needed, in few reads.
    const std::int64_t held = end_ - base_;
    const std::int64_t last = std::min(size_, end_ + std::max({need, held, kRleFirstRead}));
    const std::int64_t got = read(end_, file_.get() + held, last - end_);
    end_ += got;
    if (end_ < last) size_ = end_;
}

bool BmpImage::RleStep(RleMark& mark, RleStretch& stretch) const {
    std::int64_t at = mark.at;
    std::int64_t row = mark.row;
    std::int64_t x = mark.x;
    stretch.count = 0;
    if (at + 2 > end_ || row >= height_) return false;
    const std::uint8_t count = Byte(at);
    const std::uint8_t value = Byte(at + 1);
    at += 2;
    stretch.row = row;
    stretch.x = x;
    if (count > 0) {
        // A repeat: RLE4 alternates the byte's two nibbles, high one first.
        stretch.count = count;
        stretch.literal = false;
        stretch.first = Rle8() ? value : value >> 4;
        stretch.second = Rle8() ? value : value & 0x0F;
        x += count;
    } else if (value == kRleEndOfLine) {
        ++row;
        x = 0;
    } else if (value == kRleEndOfBitmap) {
        return false;
    } else if (value == kRleDelta) {
        if (at + 2 > end_) return false;
        x += Byte(at);
        row += Byte(at + 1);
        at += 2;
    } else {
        // A literal run of `value` indices, padded to a 16-bit boundary; a file
        // that ends inside it keeps the indices that are there.
        const std::int64_t bytes = Rle8() ? value : (value + 1) / 2;
        const std::int64_t present = std::min(bytes, end_ - at);
        stretch.count = Rle8() ? present : std::min<std::int64_t>(value, present * 2);
        stretch.literal = true;
        stretch.offset = at;
        x += value;
        at += (bytes + 1) & ~std::int64_t(1);
    }
    // Past the row's end nothing more is drawn in it; a row beyond the image
    // ends the stream at the next step.
    mark.at = at;
    mark.row = std::int32_t(std::min<std::int64_t>(row, height_));
    mark.x = std::int32_t(std::min<std::int64_t>(x, width_));
    return true;
}

BmpImage::RleMark BmpImage::RleMarkBefore(std::int64_t row, std::int64_t x) const {
    const auto after =
        std::upper_bound(rleMarks_.begin(), rleMarks_.end(), std::pair{row, x},
                         [](const std::pair<std::int64_t, std::int64_t>& p, const RleMark& m) {
                             return p < std::pair<std::int64_t, std::int64_t>{m.row, m.x};
                         });
    // The first mark is the stream's start, (0, 0), at or before every pixel.
    return *std::prev(after);
}

std::uint8_t BmpImage::RleIndexOf(const RleStretch& stretch, std::int64_t x) const {
    const std::int64_t i = x - stretch.x;
    if (!stretch.literal) return i % 2 == 0 ? stretch.first : stretch.second;
    if (Rle8()) return Byte(stretch.offset + i);
    const std::uint8_t both = Byte(stretch.offset + i / 2);
    return i % 2 == 0 ? both >> 4 : both & 0x0F;
}

void BmpImage::RleRow(int x, int y, int count, ColourValue* out) const {
    const std::int64_t row = std::int64_t(height_) - 1 - y;
    const std::int64_t end = std::int64_t(x) + count;
    // Pixels the stream skips or never reaches are index 0.
    std::fill_n(out, count, palette_[0]);
    // The stream ends at or before (x, row).
    if (rleEnd_.Before(row, x + 1)) return;
    RleMark mark = RleMarkBefore(row, x);
    RleStretch stretch;
    // Codes that start at or past the stretch's end set none of its pixels.
    while (mark.Before(row, end) && RleStep(mark, stretch)) {
        if (stretch.count == 0 || stretch.row != row) continue;
        const std::int64_t from = std::max<std::int64_t>(stretch.x, x);
        const std::int64_t to = std::min({stretch.x + stretch.count, end, std::int64_t(width_)});
        for (std::int64_t p = from; p < to; ++p) out[p - x] = palette_[RleIndexOf(stretch, p)];
    }
}

std::uint32_t BmpImage::Bytes(std::int64_t at, int count) const {
    std::uint32_t value = 0;
    for (int i = 0; i < count && at + i < size_; ++i) value |= std::uint32_t(Byte(at + i)) << 8 * i;
    return value;
}

ColourValue BmpImage::Masked(std::uint32_t word) const {
    ColourValue colour = 0;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        const Channel& c = channels_[i];
        const std::uint32_t v = (word & c.mask) >> c.shift;
        const std::uint32_t wide = c.bits <= 8 ? c.widen[v] : v >> (c.bits - 8);
        colour |= (wide & 0xFF) << 8 * i;
    }
    return colour;
}

// In the order of Format.
const std::array<BmpImage::RowReader, 9> BmpImage::kRowReaders = {
    &BmpImage::Indexed1Row, &BmpImage::Indexed4Row, &BmpImage::Indexed8Row,
    &BmpImage::RleRow,      &BmpImage::RleRow,      &BmpImage::Bgr24Row,
    &BmpImage::Bgrx32Row,   &BmpImage::Masked16Row, &BmpImage::Masked32Row,
};

ColourValue BmpImage::Pixel(int x, int y) const {
    ColourValue colour;
    ReadRow(x, y, 1, &colour);
    return colour;
}

void BmpImage::ReadRow(int x, int y, int count, ColourValue* out) const {
    (this->*kRowReaders[std::size_t(format_)])(x, y, count, out);
}

void BmpImage::Indexed1Row(int x, int y, int count, ColourValue* out) const {
    const std::int64_t row = RowStart(y);
    for (int i = 0; i < count; ++i, ++x)
        out[i] = palette_[Bytes(row + x / 8, 1) >> (7 - x % 8) & 1];
}

void BmpImage::Indexed4Row(int x, int y, int count, ColourValue* out) const {
    const std::int64_t row = RowStart(y);
    for (int i = 0; i < count; ++i, ++x) {
        const std::uint32_t both = Bytes(row + x / 2, 1);
        out[i] = palette_[x % 2 == 0 ? both >> 4 : both & 0x0F];
    }
}

void BmpImage::Indexed8Row(int x, int y, int count, ColourValue* out) const {
    const std::int64_t at = RowStart(y) + x;
    if (at + count <= end_) {
        const std::uint8_t* p = At(at);
        for (int i = 0; i < count; ++i) out[i] = palette_[p[i]];
        return;
    }
    for (int i = 0; i < count; ++i) out[i] = palette_[Bytes(at + i, 1)];
}

void BmpImage::Bgr24Row(int x, int y, int count, ColourValue* out) const {
    const std::int64_t at = RowStart(y) + std::int64_t(x) * 3;
    if (at + std::int64_t(count) * 3 <= end_) {
#if defined(__x86_64__)
        if (HasAvx2()) {
            ConvertBgr24Avx2(At(at), count, end_ - at, out);
            return;
        }
#endif
        ConvertBgr24(At(at), count, out);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::uint32_t bgr = Bytes(at + std::int64_t(i) * 3, 3);
        out[i] = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    }
}

void BmpImage::Bgrx32Row(int x, int y, int count, ColourValue* out) const {
    const std::int64_t at = RowStart(y) + std::int64_t(x) * 4;
    if (at + std::int64_t(count) * 4 <= end_) {
        const std::uint8_t* p = At(at);
        for (int i = 0; i < count; ++i, p += 4) out[i] = FromBgr(p);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::uint32_t bgr = Bytes(at + std::int64_t(i) * 4, 3);
        out[i] = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    }
}

void BmpImage::Masked16Row(int x, int y, int count, ColourValue* out) const {
    const std::int64_t at = RowStart(y) + std::int64_t(x) * 2;
    for (int i = 0; i < count; ++i) out[i] = Masked(Bytes(at + std::int64_t(i) * 2, 2));
}

void BmpImage::Masked32Row(int x, int y, int count, ColourValue* out) const {
    const std::int64_t at = RowStart(y) + std::int64_t(x) * 4;
    for (int i = 0; i < count; ++i) out[i] = Masked(Bytes(at + std::int64_t(i) * 4, 4));
}

}  // namespace platform
