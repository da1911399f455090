#include "samples/bmpbuild.h"

namespace samples {

namespace {

constexpr int kFileHeaderSize = 14;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::uint32_t HeaderSize(Header header) {
    switch (header) {
        case Header::kOs2:
            return 12;
        case Header::kInfo:
            return 40;
        case Header::kV4:
            return 108;
        case Header::kV5:
            return 124;
    }
    return 40;
}

// Uncompressed rows, bottom-up unless top-down, each padded to 4 bytes.
std::vector<std::uint8_t> Rows(const BmpOptions& o, const PixelFunction& pixel) {
    std::vector<std::uint8_t> out;
    const int rowBytes = (o.width * o.bitCount + 31) / 32 * 4;
    for (int r = 0; r < o.height; ++r) {
        const int y = o.topDown ? r : o.height - 1 - r;
        std::vector<std::uint8_t> row(std::size_t(rowBytes), 0);
        for (int x = 0; x < o.width; ++x) {
            const std::uint32_t v = pixel(x, y);
            switch (o.bitCount) {
                case 1:
                case 4:
                case 8: {
                    const int bit = x * o.bitCount;
                    const int shift = 8 - o.bitCount - bit % 8;
                    row[std::size_t(bit / 8)] |=
                        std::uint8_t((v & ((1u << o.bitCount) - 1)) << shift);
                    break;
                }
                case 16:
                    row[std::size_t(2 * x)] = std::uint8_t(v);
                    row[std::size_t(2 * x + 1)] = std::uint8_t(v >> 8);
                    break;
                case 24:
                    row[std::size_t(3 * x)] = std::uint8_t(v >> 16);
                    row[std::size_t(3 * x + 1)] = std::uint8_t(v >> 8);
                    row[std::size_t(3 * x + 2)] = std::uint8_t(v);
                    break;
                default:
                    if (o.compression == kBitfields) {
                        for (int i = 0; i < 4; ++i)
                            row[std::size_t(4 * x + i)] = std::uint8_t(v >> 8 * i);
                    } else {
                        row[std::size_t(4 * x)] = std::uint8_t(v >> 16);
                        row[std::size_t(4 * x + 1)] = std::uint8_t(v >> 8);
                        row[std::size_t(4 * x + 2)] = std::uint8_t(v);
                    }
                    break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// RLE rows, bottom-up: repeats of equal indices, literal runs of three or more
// differing ones, an end of line after each row and an end of bitmap.
std::vector<std::uint8_t> Rle(const BmpOptions& o, const PixelFunction& pixel) {
    const bool rle8 = o.compression == kRle8;
    std::vector<std::uint8_t> out;
    for (int y = o.height - 1; y >= 0; --y) {
        int x = 0;
        while (x < o.width) {
            int same = 1;
            while (x + same < o.width && same < 255 && pixel(x + same, y) == pixel(x, y)) ++same;
            int differ = 1;
            while (x + differ < o.width && differ < 254 &&
                   pixel(x + differ, y) != pixel(x + differ - 1, y))
                ++differ;
            if (same >= 2 || differ < 3) {
                const std::uint32_t v = pixel(x, y);
                out.push_back(std::uint8_t(same));
                out.push_back(std::uint8_t(rle8 ? v : (v << 4 | v)));
                x += same;
                continue;
            }
            out.push_back(0);
            out.push_back(std::uint8_t(differ));
            std::vector<std::uint8_t> literal;
            for (int i = 0; i < differ; ++i) {
                const std::uint32_t v = pixel(x + i, y);
                if (rle8)
                    literal.push_back(std::uint8_t(v));
                else if (i % 2 == 0)
                    literal.push_back(std::uint8_t(v << 4));
                else
                    literal.back() |= std::uint8_t(v & 0x0F);
            }
            if (literal.size() % 2 != 0) literal.push_back(0);
            out.insert(out.end(), literal.begin(), literal.end());
            x += differ;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

}  // namespace

std::vector<std::uint8_t> BuildBmp(const BmpOptions& o, const PixelFunction& pixel) {
    std::vector<std::uint8_t> pixels;
    if (o.pixelData)
        pixels = *o.pixelData;
    else if (o.compression == kRle8 || o.compression == kRle4)
        pixels = Rle(o, pixel);
    else
        pixels = Rows(o, pixel);

    const std::uint32_t headerSize = HeaderSize(o.header);
    const bool os2 = o.header == Header::kOs2;
    const bool bitfields = o.compression == kBitfields;
    std::vector<std::uint8_t> info;
    Put32(info, headerSize);
    if (os2) {
        Put16(info, std::uint32_t(o.width));
        Put16(info, std::uint32_t(o.height));
        Put16(info, 1);
        Put16(info, std::uint32_t(o.bitCount));
    } else {
        Put32(info, std::uint32_t(o.width));
        Put32(info, std::uint32_t(o.topDown ? -o.height : o.height));
        Put16(info, 1);
        Put16(info, std::uint32_t(o.bitCount));
        Put32(info, o.compression);
        Put32(info, std::uint32_t(pixels.size()));
        Put32(info, 2835);  // 72 dpi
        Put32(info, 2835);
        Put32(info, std::uint32_t(o.palette.size()));
        Put32(info, 0);
        if (o.header != Header::kInfo) {
            for (std::uint32_t m : o.masks) Put32(info, bitfields ? m : 0);
            Put32(info, 0);           // alpha mask
            Put32(info, 0x73524742);  // "sRGB"
            info.resize(headerSize, 0);
        } else if (bitfields) {
            for (std::uint32_t m : o.masks) Put32(info, m);
        }
    }
    for (std::uint32_t c : o.palette) {
        info.push_back(std::uint8_t(c >> 16));
        info.push_back(std::uint8_t(c >> 8));
        info.push_back(std::uint8_t(c));
        if (!os2) info.push_back(0);
    }

    std::vector<std::uint8_t> file;
    const std::uint32_t offBits = std::uint32_t(kFileHeaderSize + info.size());
    Put16(file, 0x4D42);  // "BM"
    Put32(file, offBits + std::uint32_t(pixels.size()));
    Put32(file, 0);
    Put32(file, offBits);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

std::vector<std::uint8_t> Bmp24(int width, int height, const PixelFunction& colour) {
    BmpOptions o;
    o.width = width;
    o.height = height;
    return BuildBmp(o, colour);
}

}  // namespace samples
