// The BMP loader against two decoders that share no code with it or with our BMP
// builder: Qt's own BMP reader (QImage, in this test only; the loader stays
// without Qt) and the ffmpeg command. A misreading that the builder and the
// loader share shows here, and so do files written by other tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "image/bitmap.h"
#include "samples/bmpbuild.h"
#include "samples/writefile.h"

namespace {

namespace fs = std::filesystem;
using platform::Bitmap;
using platform::BitmapError;
using platform::ColourValue;
using samples::BmpOptions;
using samples::Header;

constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;

// An image: its size and its pixels row by row from the top, red in the low byte.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<ColourValue> pixels;
};

fs::path WorkDir() {
    const fs::path dir = fs::path(TEST_BINARY_DIR) / "bmpcrosscheck";
    fs::create_directories(dir);
    return dir;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Our loader's reading, or nullopt when it refuses the file.
std::optional<Image> Ours(const std::vector<std::uint8_t>& bytes) {
    Bitmap bitmap;
    try {
        bitmap.LoadFromBytes(bytes);
    } catch (const BitmapError&) {
        return std::nullopt;
    }
    Image image{bitmap.Width(), bitmap.Height(), {}};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) image.pixels.push_back(bitmap.Pixel(x, y) & 0xFFFFFF);
    return image;
}

// Qt's reading, or nullopt when it refuses the file.
std::optional<Image> Qt(const std::vector<std::uint8_t>& bytes) {
    const QImage loaded = QImage::fromData(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), "BMP");
    if (loaded.isNull()) return std::nullopt;
    const QImage rgb = loaded.convertToFormat(QImage::Format_RGB32);
    Image image{rgb.width(), rgb.height(), {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const QRgb c = rgb.pixel(x, y);
            image.pixels.push_back(ColourValue(qRed(c)) | ColourValue(qGreen(c)) << 8 |
                                   ColourValue(qBlue(c)) << 16);
        }
    }
    return image;
}

// The ffmpeg command's reading of a file as 24-bit RGB, or nullopt when it
// refuses the file.
std::optional<std::vector<std::uint8_t>> FfmpegRgb(const std::vector<std::uint8_t>& bytes) {
    const std::string stem = (WorkDir() / ("ffmpeg." + std::to_string(::getpid()))).string();
    if (!samples::WriteFileBytes(stem + ".bmp", bytes)) return std::nullopt;
    const std::string command = "ffmpeg -nostdin -loglevel quiet -y -f image2 -c:v bmp -i '" +
                                stem + ".bmp' -f rawvideo -pix_fmt rgb24 '" + stem + ".rgb'";
    std::optional<std::vector<std::uint8_t>> rgb;
    if (std::system(command.c_str()) == 0) rgb = ReadBytes(stem + ".rgb");
    fs::remove(stem + ".bmp");
    fs::remove(stem + ".rgb");
    return rgb;
}

// The same as an image of the size we read; a reading of another size is an
// image of -1 x -1.
std::optional<Image> Ffmpeg(const std::vector<std::uint8_t>& bytes, int width, int height) {
    const std::optional<std::vector<std::uint8_t>> rgb = FfmpegRgb(bytes);
    if (!rgb) return std::nullopt;
    if (rgb->size() != std::size_t(width) * std::size_t(height) * 3) return Image{-1, -1, {}};
    Image image{width, height, {}};
    for (std::size_t i = 0; i < rgb->size(); i += 3)
        image.pixels.push_back(ColourValue((*rgb)[i]) | ColourValue((*rgb)[i + 1]) << 8 |
                               ColourValue((*rgb)[i + 2]) << 16);
    return image;
}

// How a decoder's reading of a file is expected to relate to ours.
enum class Reading {
    kSame,         // the same pixels
    kShiftedUp,    // the same, but channels of fewer than 8 bits are shifted up with
                   // zero low bits where we repeat their bits (5-bit 31 is 248, not 255)
    kSetPixels,    // the same where the file sets a pixel; the pixels an RLE stream skips
                   // (which we read as index 0) the decoder leaves undefined
    kRefuses,      // the decoder refuses the file
    kNotCompared,  // the decoder reads the file wrongly: the reason stands in the table
};

struct Verdict {
    Reading reading = Reading::kSame;
    std::array<int, 3> bits{8, 8, 8};  // red, green, blue, for kShiftedUp
    ColourValue skipped = 0;           // colour-table entry 0, for kSetPixels
};

constexpr Verdict kSame{};
constexpr Verdict kRefuses{Reading::kRefuses};
constexpr Verdict kNotCompared{Reading::kNotCompared};
constexpr Verdict Shifted(int red, int green, int blue) {
    return {Reading::kShiftedUp, {red, green, blue}};
}
constexpr Verdict SetPixels(ColourValue skipped) {
    return {Reading::kSetPixels, {8, 8, 8}, skipped};
}

// Our pixels as a decoder that shifts `bits`-bit channels up reads them.
Image ShiftedUp(Image image, const std::array<int, 3>& bits) {
    ColourValue keep = 0;
    for (int i = 0; i < 3; ++i) keep |= ColourValue(0xFF << (8 - bits[i]) & 0xFF) << 8 * i;
    for (ColourValue& c : image.pixels) c &= keep;
    return image;
}

std::string Hex(ColourValue c) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", c);
    return text;
}

testing::AssertionResult Agrees(const char* decoder, const std::optional<Image>& theirs,
                                const std::optional<Image>& ours, Verdict verdict) {
    switch (verdict.reading) {
        case Reading::kNotCompared:
            return testing::AssertionSuccess();
        case Reading::kRefuses:
            if (!theirs) return testing::AssertionSuccess();
            return testing::AssertionFailure()
                   << decoder << " reads a file it was expected to refuse";
        default:
            break;
    }
    if (!theirs) return testing::AssertionFailure() << decoder << " refuses the file";
    if (!ours) return testing::AssertionFailure() << decoder << " reads a file we refuse";
    const Image expected =
        verdict.reading == Reading::kShiftedUp ? ShiftedUp(*ours, verdict.bits) : *ours;
    if (theirs->width != expected.width || theirs->height != expected.height)
        return testing::AssertionFailure()
               << decoder << " reads " << theirs->width << " x " << theirs->height << ", we read "
               << expected.width << " x " << expected.height;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        if (verdict.reading == Reading::kSetPixels && expected.pixels[i] == verdict.skipped)
            continue;
        if (theirs->pixels[i] != expected.pixels[i])
            return testing::AssertionFailure()
                   << decoder << " reads pixel (" << i % std::size_t(expected.width) << ", "
                   << i / std::size_t(expected.width) << ") as " << Hex(theirs->pixels[i])
                   << ", we expect " << Hex(expected.pixels[i]);
    }
    return testing::AssertionSuccess();
}

// Our reading of `bytes` beside Qt's and ffmpeg's.
void ExpectBothAgree(const std::vector<std::uint8_t>& bytes, Verdict qt, Verdict ffmpeg) {
    const std::optional<Image> ours = Ours(bytes);
    EXPECT_TRUE(Agrees("Qt", Qt(bytes), ours, qt));
    if (ffmpeg.reading != Reading::kNotCompared) {
        EXPECT_TRUE(Agrees("ffmpeg", Ffmpeg(bytes, ours ? ours->width : 0, ours ? ours->height : 0),
                           ours, ffmpeg));
    }
}

// ---- Every variant the BMP builder makes ----

struct Variant {
    BmpOptions options;
    Verdict qt = kSame;
    Verdict ffmpeg = kSame;
};

// A colour table whose entries differ in every channel.
std::vector<std::uint32_t> Palette(int entries) {
    std::vector<std::uint32_t> p;
    for (int i = 0; i < entries; ++i)
        p.push_back(std::uint32_t(i * 73 % 256) | std::uint32_t(255 - i * 5 % 256) << 8 |
                    std::uint32_t(i * 29 % 256) << 16);
    return p;
}

BmpOptions Options(int bits, std::uint32_t compression, Header header, bool topDown = false,
                   std::array<std::uint32_t, 3> masks = {}) {
    BmpOptions o;
    o.width = 37;  // odd: padded rows, part-filled bytes at 1 and 4 bits
    o.height = 23;
    o.bitCount = bits;
    o.compression = compression;
    o.header = header;
    o.topDown = topDown;
    if (bits <= 8) o.palette = Palette(1 << bits);
    o.masks = masks;
    return o;
}

// The stored value of pixel (x, y): indices in repeats and in stretches of
// differing ones (so RLE files get both kinds of run), words and colours that
// reach every bit.
std::uint32_t Stored(const BmpOptions& o, int x, int y) {
    const std::uint32_t v = std::uint32_t(x / 3 * 7 + y * 13) ^ std::uint32_t(x > 20 ? x * 5 : 0);
    if (o.bitCount <= 8) return v % (1u << o.bitCount);
    const std::uint32_t wide = v * 0x9E3779B1u;
    if (o.bitCount == 16) return wide >> 16;
    if (o.compression == kBitfields) return wide;
    return wide & 0xFFFFFF;
}

const std::array<std::uint32_t, 3> k565 = {0xF800, 0x07E0, 0x001F};
const std::array<std::uint32_t, 3> k555 = {0x7C00, 0x03E0, 0x001F};
const std::array<std::uint32_t, 3> k888 = {0x00FF0000, 0x0000FF00, 0x000000FF};
const std::array<std::uint32_t, 3> k101010 = {0x3FF00000, 0x000FFC00, 0x000003FF};

std::vector<Variant> Variants() {
    std::vector<Variant> v;
    for (Header header : {Header::kInfo, Header::kV4, Header::kV5}) {
        for (bool topDown : {false, true}) {
            for (int bits : {1, 4, 8, 24, 32}) v.push_back({Options(bits, 0, header, topDown)});
            v.push_back({Options(16, 0, header, topDown), Shifted(5, 5, 5)});
            v.push_back({Options(16, kBitfields, header, topDown, k565), Shifted(5, 6, 5)});
            v.push_back({Options(16, kBitfields, header, topDown, k555), Shifted(5, 5, 5)});
            v.push_back({Options(32, kBitfields, header, topDown, k888)});
            // Qt 6 reads every channel wider than 8 bits as 0, and ffmpeg refuses
            // masks other than those of its own pixel formats; bitmap_test checks
            // this variant against colours it states.
            v.push_back(
                {Options(32, kBitfields, header, topDown, k101010), kNotCompared, kRefuses});
        }
        v.push_back({Options(8, kRle8, header)});
        v.push_back({Options(4, kRle4, header)});
    }
    // OS/2 1.x headers hold no sign: their rows are always bottom-up.
    for (int bits : {1, 4, 8, 24}) v.push_back({Options(bits, 0, Header::kOs2)});
    return v;
}

std::string NameOf(const BmpOptions& o) {
    const char* headers[] = {"Os2", "Info", "V4", "V5"};
    std::string name =
        std::string(headers[int(o.header)]) + "_" + std::to_string(o.bitCount) + "bit";
    if (o.compression == kRle8) name += "_Rle8";
    if (o.compression == kRle4) name += "_Rle4";
    if (o.compression == kBitfields) {
        name += "_Masks";
        for (std::uint32_t m : o.masks) name += std::to_string(std::popcount(m));
    }
    if (o.topDown) name += "_TopDown";
    return name;
}

class BuilderVariant : public testing::TestWithParam<Variant> {};

TEST_P(BuilderVariant, ReadsAsQtAndFfmpegDo) {
    const Variant& v = GetParam();
    const std::vector<std::uint8_t> bytes =
        samples::BuildBmp(v.options, [&](int x, int y) { return Stored(v.options, x, y); });
    ASSERT_TRUE(Ours(bytes));
    ExpectBothAgree(bytes, v.qt, v.ffmpeg);
}

void PrintTo(const Variant& v, std::ostream* out) {
    *out << NameOf(v.options);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BuilderVariant, testing::ValuesIn(Variants()),
                         [](const testing::TestParamInfo<Variant>& info) {
                             return NameOf(info.param.options);
                         });

// ---- Hand-made RLE streams: deltas, end of bitmap, runs cut short ----

struct RleCase {
    const char* name;
    std::uint32_t compression;
    int width;
    int height;
    std::vector<std::uint8_t> stream;
    Verdict qt = kSame;
    Verdict ffmpeg = kSame;
};

// Qt leaves the pixels a stream skips as it finds the image's memory: it is
// compared where the stream sets pixels (none of these streams sets index 0).
// ffmpeg drops a literal run that the file cuts short; we keep the indices that
// are there.
std::vector<RleCase> RleCases() {
    const Verdict qt = SetPixels(Palette(1)[0]);
    return {
        {"Delta", kRle8, 6, 3, {2, 5, 0, 2, 2, 1, 2, 7, 0, 1}, qt},
        {"DeltaAcrossRows", kRle8, 5, 4, {3, 9, 0, 2, 1, 2, 1, 4, 0, 0, 2, 8, 0, 1}, qt},
        {"RepeatCutAtRowEnd", kRle8, 3, 2, {9, 4, 0, 0, 1, 3}, qt},
        {"Rle4Alternates", kRle4, 5, 1, {5, 0x1A, 0, 1}, qt},
        {"Rle4Literal", kRle4, 7, 2, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 3, 0x9A, 0xB0, 0, 1}, qt},
        {"LiteralsNoEndOfBitmap", kRle8, 4, 2, {0, 3, 1, 2, 3, 0, 0, 0, 0, 4, 4, 5, 6, 7}, qt},
        {"EndOfBitmapEarly", kRle8, 4, 3, {4, 1, 0, 0, 2, 2, 0, 1, 4, 3}, qt},
        {"StreamEndsEarly", kRle8, 4, 3, {4, 1, 0, 0, 2, 2}, qt},
        {"LiteralCutShort", kRle4, 6, 1, {0, 6, 0x12, 0x30}, qt, kNotCompared},
        {"DeltaOutOfImage", kRle8, 2, 2, {1, 6, 0, 2, 0, 200, 1, 7}, qt},
    };
}

class RleStream : public testing::TestWithParam<RleCase> {};

TEST_P(RleStream, ReadsAsQtAndFfmpegDo) {
    const RleCase& c = GetParam();
    BmpOptions o;
    o.width = c.width;
    o.height = c.height;
    o.bitCount = c.compression == kRle8 ? 8 : 4;
    o.compression = c.compression;
    o.palette = Palette(1 << o.bitCount);
    o.pixelData = c.stream;
    const std::vector<std::uint8_t> bytes = samples::BuildBmp(o, nullptr);
    ASSERT_TRUE(Ours(bytes));
    ExpectBothAgree(bytes, c.qt, c.ffmpeg);
}

void PrintTo(const RleCase& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Bmp, RleStream, testing::ValuesIn(RleCases()),
                         [](const testing::TestParamInfo<RleCase>& info) {
                             return info.param.name;
                         });

// ---- Files written by other tools ----

struct ToolFile {
    std::string name;
    std::string command;  // writes the file named by $OUT
    Verdict qt = kSame;
    Verdict ffmpeg = kSame;
};

// Makes a tool's file once (the tests run as separate processes, possibly at
// once: each writes a private file and renames it into place).
std::optional<std::vector<std::uint8_t>> ToolOutput(const ToolFile& t) {
    const fs::path path = WorkDir() / (t.name + ".bmp");
    if (!fs::exists(path)) {
        const fs::path part = WorkDir() / (t.name + "." + std::to_string(::getpid()) + ".bmp");
        const std::string command =
            "OUT='" + part.string() + "'; " + t.command + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return std::nullopt;
        fs::rename(part, path);
    }
    return ReadBytes(path);
}

std::vector<ToolFile> ToolFiles() {
    std::vector<ToolFile> files;
    // ffmpeg's BMP encoder in each of its pixel formats, from its test picture
    // at an odd width.
    // At 4 bits a channel ffmpeg's own decoder shifts up too.
    const std::tuple<const char*, Verdict, Verdict> formats[] = {
        {"bgr24", kSame, kSame},
        {"bgra", kSame, kSame},
        {"rgb565le", Shifted(5, 6, 5), kSame},
        {"rgb555le", Shifted(5, 5, 5), kSame},
        {"rgb444le", Shifted(4, 4, 4), Shifted(4, 4, 4)},
        {"rgb8", kSame, kSame},
        {"bgr8", kSame, kSame},
        {"rgb4_byte", kSame, kSame},
        {"bgr4_byte", kSame, kSame},
        {"gray", kSame, kSame},
        {"pal8", kSame, kSame},
        {"monob", kSame, kSame},
    };
    for (const auto& [format, qt, ffmpeg] : formats) {
        files.push_back(
            {std::string("ffmpeg_") + format,
             "ffmpeg -nostdin -y -f lavfi -i testsrc2=size=97x62 -frames:v 1 -pix_fmt " +
                 std::string(format) + " -c:v bmp -f image2 \"$OUT\"",
             qt, ffmpeg});
    }
    files.push_back({"ffmpeg_bgr24_854x480",
                     "ffmpeg -nostdin -y -f lavfi -i testsrc2=size=854x480 -frames:v 1 -pix_fmt "
                     "bgr24 -c:v bmp -f image2 \"$OUT\""});
    // ImageMagick's writers: OS/2 1.x (BMP2), Windows 3 (BMP3) and V5 (BMP)
    // headers; RLE8 is what it writes for colour-table images.
    const std::string picture = "convert -size 97x62 gradient:orange-navy -swirl 200 ";
    const std::tuple<const char*, const char*, Verdict> magick[] = {
        {"os2_24bit", "BMP2:", kSame},
        {"os2_8bit", "-type Palette BMP2:", kSame},
        {"info_24bit", "BMP3:", kSame},
        {"info_4bit", "-colors 16 BMP3:", kSame},
        {"info_1bit", "-type Bilevel BMP3:", kSame},
        {"info_rle8", "-type Palette -compress RLE BMP3:", kSame},
        {"v5_24bit", "BMP:", kSame},
        {"v5_rle8", "-type Palette -compress RLE BMP:", kSame},
        {"v5_32bit_alpha", "-alpha on -channel A -evaluate set 50% BMP:", kSame},
        {"v5_rgb565", "-define bmp:subtype=RGB565 BMP:", Shifted(5, 6, 5)},
        {"v5_rgb555", "-define bmp:subtype=RGB555 BMP:", Shifted(5, 5, 5)},
    };
    for (const auto& [name, options, qt] : magick)
        files.push_back({std::string("magick_") + name, picture + options + "\"$OUT\"", qt});
    return files;
}

class ToolWritten : public testing::TestWithParam<ToolFile> {};

TEST_P(ToolWritten, ReadsAsQtAndFfmpegDo) {
    const ToolFile& t = GetParam();
    const std::optional<std::vector<std::uint8_t>> bytes = ToolOutput(t);
    ASSERT_TRUE(bytes) << "cannot run: " << t.command;
    ASSERT_TRUE(Ours(*bytes));
    ExpectBothAgree(*bytes, t.qt, t.ffmpeg);
}

void PrintTo(const ToolFile& t, std::ostream* out) {
    *out << t.name;
}

INSTANTIATE_TEST_SUITE_P(Bmp, ToolWritten, testing::ValuesIn(ToolFiles()),
                         [](const testing::TestParamInfo<ToolFile>& info) {
                             return info.param.name;
                         });

// ---- The malformed files of tests/data/bmp ----

// Every one of them we refuse (bitmap_test checks the messages); so do Qt and
// ffmpeg, except where Qt reads more than we do.
TEST(MalformedFiles, AreRefusedByQtAndFfmpegToo) {
    const std::map<std::string, const char*> qtReads = {
        {"header-size-64.bmp", "Qt reads the 64-byte OS/2 2.x header, which we refuse"},
        {"os2-16-bits.bmp", "Qt reads 16 bits in an OS/2 1.x header, which defines 1, 4, 8, 24"},
        {"rle8-top-down.bmp", "Qt reads top-down RLE, which the format does not define"},
    };
    int files = 0;
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(TEST_SOURCE_DIR) / "data/bmp")) {
        if (entry.path().extension() != ".bmp") continue;
        ++files;
        const std::string name = entry.path().filename().string();
        const std::vector<std::uint8_t> bytes = ReadBytes(entry.path());
        SCOPED_TRACE(name);
        EXPECT_FALSE(Ours(bytes));
        EXPECT_EQ(Qt(bytes).has_value(), qtReads.count(name) == 1);
        EXPECT_FALSE(FfmpegRgb(bytes)) << "ffmpeg reads it";
    }
    EXPECT_GT(files, 0);
}

}  // namespace
