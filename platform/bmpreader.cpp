#include "platform/bmpreader.h"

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

#include "platform/bmpformat.h"
#include "platform/cpufeatures.h"

namespace platform {

namespace {

// Info-header sizes: OS/2 1.x, Windows 3 and its extensions with masks, V4, V5.
constexpr std::uint32_t kOs2HeaderSize = 12;
constexpr std::uint32_t kV2HeaderSize = 52;   // + red, green and blue masks
constexpr std::uint32_t kV3HeaderSize = 56;   // + alpha mask
constexpr std::uint32_t kV4HeaderSize = 108;  // + colour space
constexpr std::uint32_t kV5HeaderSize = 124;  // + rendering intent and profile
// The 4-byte field that holds the info-header size.
constexpr int kHeaderSizeField = 4;
// Three 4-byte bit-field masks, after a 40-byte header or inside a larger one.
constexpr int kMaskBytes = 12;
// An OS/2 colour-table entry: blue, green, red.
constexpr int kOs2ColourEntrySize = 3;
// The default 16-bit layout: 5 bits each of red, green and blue, top bit unused.
constexpr std::uint32_t kRed555 = 0x7C00;
constexpr std::uint32_t kGreen555 = 0x03E0;
constexpr std::uint32_t kBlue555 = 0x001F;

// RLE escapes: a count byte of 0 followed by one of these.
constexpr std::uint8_t kRleEndOfLine = 0;
constexpr std::uint8_t kRleEndOfBitmap = 1;
constexpr std::uint8_t kRleDelta = 2;
// An RLE image keeps where the decoder stands every this many codes: a read
// decodes at most this many codes before it reaches its first pixel.
constexpr std::int64_t kRleMarkCodes = 64;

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
void Bgr24Row(const std::uint8_t* p, int count, ColourValue* out) {
    for (int i = 0; i < count; ++i, p += 3) out[i] = FromBgr(p);
}

#if defined(__x86_64__)

// The same eight pixels at a time with AVX2: each 32-byte load covers 8 pixels
// and 8 bytes more, so it runs only while `readable` bytes from p allow that.
__attribute__((target("avx2"))) void Bgr24RowAvx2(const std::uint8_t* p, int count,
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
    Bgr24Row(p + i * 3, count - i, out + i);
}

#endif

}  // namespace

BitmapError OutOfMemoryError() {
    return BitmapError("System Error.  Code: " + std::to_string(ENOMEM) + ".\n" +
                       std::strerror(ENOMEM));
}

BmpImage::BmpImage(std::unique_ptr<std::uint8_t[]> file, std::size_t size)
    : file_(std::move(file)), size_(std::int64_t(size)) {
    if (size == 0) return;
    const std::uint8_t* d = file_.get();
    if (size_ < kBmpFileHeaderSize) ThrowShort();
    if (U16(d) != kBmpSignature) ThrowInvalid();
    const std::uint32_t offBits = U32(d + 10);
    if (size_ < kBmpFileHeaderSize + kHeaderSizeField) ThrowShort();
    const std::uint32_t headerSize = U32(d + kBmpFileHeaderSize);
    const std::uint8_t* h = d + kBmpFileHeaderSize;

    std::int64_t width = 0;
    std::int64_t height = 0;
    bool topDown = false;
    unsigned planes = 0;
    unsigned bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint64_t colours = 0;  // colour-table entries the file claims
    int entrySize = kBmpColourEntrySize;
    std::int64_t tableStart = kBmpFileHeaderSize + std::int64_t(headerSize);

    if (headerSize == kOs2HeaderSize) {
        if (size_ < tableStart) ThrowShort();
        width = U16(h + 4);
        height = U16(h + 6);
        planes = U16(h + 8);
        bitCount = U16(h + 10);
        if (planes != 1) ThrowInvalid();
        if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) ThrowInvalid();
        entrySize = kOs2ColourEntrySize;
        if (bitCount <= 8) {
            colours = std::uint64_t(1) << bitCount;
            // Writers that store a shorter table say so only by where the pixels start.
            if (offBits >= tableStart && offBits < tableStart + colours * entrySize)
                colours = (offBits - tableStart) / entrySize;
        }
    } else if (headerSize == kBmpInfoHeaderSize || headerSize == kV2HeaderSize ||
               headerSize == kV3HeaderSize || headerSize == kV4HeaderSize ||
               headerSize == kV5HeaderSize) {
        if (size_ < tableStart) ThrowShort();
        BITMAPINFOHEADER info;
        std::memcpy(&info, h, sizeof info);
        width = info.biWidth;
        height = info.biHeight;
        planes = info.biPlanes;
        bitCount = info.biBitCount;
        compression = info.biCompression;
        if (planes != 1) ThrowInvalid();
        if (width < 0 || height == std::numeric_limits<std::int32_t>::min()) ThrowInvalid();
        if (height < 0) {
            topDown = true;
            height = -height;
        }
        switch (compression) {
            case kBiRgb:
                if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 &&
                    bitCount != 24 && bitCount != 32)
                    ThrowInvalid();
                break;
            case kBiRle8:
                if (bitCount != 8 || topDown) ThrowInvalid();
                break;
            case kBiRle4:
                if (bitCount != 4 || topDown) ThrowInvalid();
                break;
            case kBiBitfields:
                if (bitCount != 16 && bitCount != 32) ThrowInvalid();
                break;
            default:
                ThrowInvalid();
        }
        if (bitCount <= 8)
            colours = info.biClrUsed != 0 ? info.biClrUsed : std::uint64_t(1) << bitCount;
        if (compression == kBiBitfields) {
            const std::uint8_t* masks = h + kBmpInfoHeaderSize;
            if (headerSize == kBmpInfoHeaderSize) {
                if (size_ < tableStart + kMaskBytes) ThrowShort();
                tableStart += kMaskBytes;
            }
            SetMasks(U32(masks), U32(masks + 4), U32(masks + 8));
        }
    } else {
        ThrowInvalid();
    }

    // The colour table must be there in full; indices beyond it read as black.
    const std::int64_t tableEnd = tableStart + std::int64_t(colours) * entrySize;
    if (colours > std::uint64_t(size_) || tableEnd > size_) ThrowShort();
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(colours, palette_.size()); ++i)
        palette_[i] = FromBgr(d + tableStart + std::int64_t(i) * entrySize);

    width_ = int(width);
    height_ = int(height);
    // Pixel rows start where the file header says, unless that points into the headers.
    const std::int64_t pixels = offBits >= tableEnd ? std::int64_t(offBits) : tableEnd;

    if (compression == kBiRle8 || compression == kBiRle4) {
        format_ = Format::kRle;
        rle8_ = compression == kBiRle8;
        try {
            IndexRle(pixels);
        } catch (const std::bad_alloc&) {
            throw OutOfMemoryError();
        }
        return;
    }

    // An image whose pixel rows a 64-bit byte count cannot address is one the system
    // cannot hold.
    const std::int64_t rowSize = BmpRowSize(width, int(bitCount));
    std::int64_t imageSize = 0;
    if (__builtin_mul_overflow(rowSize, height, &imageSize) ||
        __builtin_add_overflow(imageSize, pixels, &imageSize))
        throw OutOfMemoryError();
    if (topDown) {
        rowOrigin_ = pixels;
        rowStep_ = rowSize;
    } else {
        rowOrigin_ = pixels + (height - 1) * rowSize;
        rowStep_ = -rowSize;
    }

    switch (bitCount) {
        case 1:
            format_ = Format::kIndexed1;
            break;
        case 4:
            format_ = Format::kIndexed4;
            break;
        case 8:
            format_ = Format::kIndexed8;
            break;
        case 16:
            format_ = Format::kMasked16;
            if (compression == kBiRgb) SetMasks(kRed555, kGreen555, kBlue555);
            break;
        case 24:
            format_ = Format::kBgr24;
            break;
        default:
            format_ = compression == kBiBitfields ? Format::kMasked32 : Format::kBgrx32;
            break;
    }
}

void BmpImage::SetMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    const std::uint32_t masks[] = {red, green, blue};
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

void BmpImage::IndexRle(std::int64_t at) {
    // At most one code per two bytes of the stream: the marks take at most an
    // eighth of the file and are reserved at once, so the index never doubles.
    const std::int64_t codes = std::max<std::int64_t>(size_ - at, 0) / 2;
    rleMarks_.reserve(std::size_t(codes / kRleMarkCodes + 1));
    RleMark mark{at, 0, 0};
    RleStretch stretch;
    for (std::int64_t code = 0;; ++code) {
        if (code % kRleMarkCodes == 0) rleMarks_.push_back(mark);
        if (!RleStep(mark, stretch)) break;
    }
}

bool BmpImage::RleStep(RleMark& mark, RleStretch& stretch) const {
    const std::uint8_t* d = file_.get();
    std::int64_t at = mark.at;
    std::int64_t row = mark.row;
    std::int64_t x = mark.x;
    stretch.count = 0;
    if (at + 2 > size_ || row >= height_) return false;
    const std::uint8_t count = d[at];
    const std::uint8_t value = d[at + 1];
    at += 2;
    stretch.row = row;
    stretch.x = x;
    if (count > 0) {
        // A repeat: RLE4 alternates the byte's two nibbles, high one first.
        stretch.count = count;
        stretch.literal = false;
        stretch.first = rle8_ ? value : value >> 4;
        stretch.second = rle8_ ? value : value & 0x0F;
        x += count;
    } else if (value == kRleEndOfLine) {
        ++row;
        x = 0;
    } else if (value == kRleEndOfBitmap) {
        return false;
    } else if (value == kRleDelta) {
        if (at + 2 > size_) return false;
        x += d[at];
        row += d[at + 1];
        at += 2;
    } else {
        // A literal run of `value` indices, padded to a 16-bit boundary; a file
        // that ends inside it keeps the indices that are there.
        const std::int64_t bytes = rle8_ ? value : (value + 1) / 2;
        const std::int64_t present = std::min(bytes, size_ - at);
        stretch.count = rle8_ ? present : std::min<std::int64_t>(value, present * 2);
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
    if (rle8_) return file_[stretch.offset + i];
    const std::uint8_t both = file_[stretch.offset + i / 2];
    return i % 2 == 0 ? both >> 4 : both & 0x0F;
}

void BmpImage::RleRow(int x, int y, int count, ColourValue* out) const {
    const std::int64_t row = std::int64_t(height_) - 1 - y;
    const std::int64_t end = std::int64_t(x) + count;
    // Pixels the stream skips or never reaches are index 0.
    std::fill_n(out, count, palette_[0]);
    RleMark mark = RleMarkBefore(row, x);
    RleStretch stretch;
    // Codes that start at or past the stretch's end set none of its pixels.
    while (std::pair<std::int64_t, std::int64_t>{mark.row, mark.x} <
               std::pair<std::int64_t, std::int64_t>{row, end} &&
           RleStep(mark, stretch)) {
        if (stretch.count == 0 || stretch.row != row) continue;
        const std::int64_t from = std::max<std::int64_t>(stretch.x, x);
        const std::int64_t to = std::min({stretch.x + stretch.count, end, std::int64_t(width_)});
        for (std::int64_t p = from; p < to; ++p) out[p - x] = palette_[RleIndexOf(stretch, p)];
    }
}

std::uint32_t BmpImage::Bytes(std::int64_t at, int count) const {
    std::uint32_t value = 0;
    for (int i = 0; i < count && at + i < size_; ++i)
        value |= std::uint32_t(file_[at + i]) << 8 * i;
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

ColourValue BmpImage::Pixel(int x, int y) const {
    const std::int64_t row = rowOrigin_ + std::int64_t(y) * rowStep_;
    switch (format_) {
        case Format::kBgr24: {
            const std::int64_t at = row + std::int64_t(x) * 3;
            if (at + 3 <= size_) return FromBgr(&file_[at]);
            const std::uint32_t bgr = Bytes(at, 3);
            return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
        }
        case Format::kBgrx32: {
            const std::int64_t at = row + std::int64_t(x) * 4;
            if (at + 4 <= size_) return FromBgr(&file_[at]);
            const std::uint32_t bgr = Bytes(at, 3);
            return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
        }
        case Format::kIndexed8:
            return palette_[Bytes(row + x, 1)];
        case Format::kIndexed4: {
            const std::uint32_t both = Bytes(row + x / 2, 1);
            return palette_[x % 2 == 0 ? both >> 4 : both & 0x0F];
        }
        case Format::kIndexed1:
            return palette_[Bytes(row + x / 8, 1) >> (7 - x % 8) & 1];
        case Format::kMasked16:
            return Masked(Bytes(row + std::int64_t(x) * 2, 2));
        case Format::kMasked32:
            return Masked(Bytes(row + std::int64_t(x) * 4, 4));
        case Format::kRle: {
            ColourValue colour;
            RleRow(x, y, 1, &colour);
            return colour;
        }
    }
    return 0;
}

void BmpImage::ReadRow(int x, int y, int count, ColourValue* out) const {
    const std::int64_t row = rowOrigin_ + std::int64_t(y) * rowStep_;
    // The common frame formats, when the whole stretch lies in the file.
    switch (format_) {
        case Format::kBgr24:
            if (row + (std::int64_t(x) + count) * 3 <= size_) {
                const std::int64_t at = row + std::int64_t(x) * 3;
#if defined(__x86_64__)
                if (HasAvx2()) {
                    Bgr24RowAvx2(&file_[at], count, size_ - at, out);
                    return;
                }
#endif
                Bgr24Row(&file_[at], count, out);
                return;
            }
            break;
        case Format::kBgrx32:
            if (row + (std::int64_t(x) + count) * 4 <= size_) {
                const std::uint8_t* p = &file_[row + std::int64_t(x) * 4];
                for (int i = 0; i < count; ++i, p += 4) out[i] = FromBgr(p);
                return;
            }
            break;
        case Format::kIndexed8:
            if (row + std::int64_t(x) + count <= size_) {
                const std::uint8_t* p = &file_[row + x];
                for (int i = 0; i < count; ++i) out[i] = palette_[p[i]];
                return;
            }
            break;
        case Format::kRle:
            RleRow(x, y, count, out);
            return;
        default:
            break;
    }
    for (int i = 0; i < count; ++i) out[i] = Pixel(x + i, y);
}

}  // namespace platform
