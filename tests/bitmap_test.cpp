#include "image/bitmap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "io/backgroundread.h"
#include "io/file.h"
#include "samples/bmpbuild.h"
#include "samples/writefile.h"
#include "tests/support/scratchdir.h"

namespace {

namespace fs = std::filesystem;
using platform::Bitmap;
using platform::BitmapError;
using platform::ColourValue;
using platform::kOutsideColour;
using samples::BmpOptions;
using samples::BuildBmp;
using samples::Header;

constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;

// A colour table whose entries all differ in every channel.
std::vector<ColourValue> Palette(int entries) {
    std::vector<ColourValue> p;
    for (int i = 0; i < entries; ++i)
        p.push_back(ColourValue(i * 37 % 256) | ColourValue(255 - i) << 8 |
                    ColourValue(i * 11 % 256) << 16);
    return p;
}

// The message of the BitmapError that `load` throws, or "" when it throws none.
template <typename Load>
std::string ErrorOf(Load load) {
    try {
        load();
    } catch (const BitmapError& e) {
        return e.what();
    }
    return "";
}

void Load(Bitmap& bitmap, const std::vector<std::uint8_t>& bytes) {
    bitmap.LoadFromBytes(bytes);
}

// A 2 x 2 image that a failed load must leave in place.
void LoadPrevious(Bitmap& bitmap) {
    Load(bitmap, samples::Bmp24(2, 2, [](int x, int y) { return 0x102030u * (1 + x + 2 * y); }));
}

void ExpectPrevious(const Bitmap& bitmap) {
    ASSERT_EQ(bitmap.Width(), 2);
    ASSERT_EQ(bitmap.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(bitmap.Pixel(x, y), 0x102030u * (1 + x + 2 * y));
}

}  // namespace

// Every allocation of this test program is counted, so that a test sees the most
// heap that a load takes at any moment, not only what it keeps. Not inlined: the
// compiler would then see the malloc and free behind operator new and delete and
// take them for a mismatch.
namespace {
std::atomic<std::size_t> heapInUse{0};
std::atomic<std::size_t> heapPeak{0};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    void* p = std::malloc(size > 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t now = heapInUse += malloc_usable_size(p);
    for (std::size_t peak = heapPeak; now > peak && !heapPeak.compare_exchange_weak(peak, now);) {
    }
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    heapInUse -= malloc_usable_size(p);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

// The most heap in use while `work` runs, beyond what was in use before.
template <typename Work>
std::size_t PeakHeapOf(Work work) {
    const std::size_t before = heapInUse;
    heapPeak = before;
    work();
    return heapPeak - before;
}

TEST(BlankBitmap, SizeReadsAndWrites) {
    Bitmap bitmap;
    EXPECT_EQ(bitmap.Width(), 0);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(bitmap.Pixel(0, 0), kOutsideColour);

    bitmap.SetSize(3, 2);
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(bitmap.Pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);

    bitmap.SetPixel(2, 1, 0x123456);
    bitmap.SetPixel(0, 1, 0xABCDEF);
    EXPECT_EQ(bitmap.Pixel(2, 1), 0x123456u);
    EXPECT_EQ(bitmap.Pixel(0, 1), 0xABCDEFu);
    EXPECT_EQ(bitmap.Pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);

    // Writes outside are ignored and reads outside give all bits set.
    const int outside[][2] = {{-1, 0},      {0, -1},      {3, 0},  {0, 2},
                              {INT_MIN, 0}, {0, INT_MAX}, {-1, -1}};
    for (const auto& [x, y] : outside) {
        bitmap.SetPixel(x, y, 0);
        EXPECT_EQ(bitmap.Pixel(x, y), kOutsideColour) << x << "," << y;
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_NE(bitmap.Pixel(x, y), 0u) << x << "," << y;

    // A row write changes only the pixels of the stretch that lie inside the image.
    const ColourValue stretch[] = {1, 2, 3, 4, 5};
    bitmap.SetRow(-1, 0, stretch);
    bitmap.SetRow(0, 2, stretch);
    bitmap.SetRow(0, -1, stretch);
    EXPECT_EQ(bitmap.Pixel(0, 0), 2u);
    EXPECT_EQ(bitmap.Pixel(1, 0), 3u);
    EXPECT_EQ(bitmap.Pixel(2, 0), 4u);
    EXPECT_EQ(bitmap.Pixel(0, 1), 0xABCDEFu);

    bitmap.SetSize(1, 1);
    EXPECT_EQ(bitmap.Pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(bitmap.Pixel(1, 0), kOutsideColour);
}

// A 7 x 3 image (odd width: padded rows, part-filled bytes) whose pixel (x, y) holds
// stored[(x + 2y) % n] and must read as expected[(x + 2y) % n].
struct Variant {
    const char* name;
    BmpOptions options;
    std::vector<std::uint32_t> stored;
    std::vector<ColourValue> expected;
};

BmpOptions Options(int bits, std::uint32_t compression = 0, Header header = Header::kInfo,
                   std::vector<ColourValue> palette = {}, std::array<std::uint32_t, 3> masks = {}) {
    BmpOptions o;
    o.width = 7;
    o.height = 3;
    o.bitCount = bits;
    o.compression = compression;
    o.header = header;
    o.palette = std::move(palette);
    o.masks = masks;
    return o;
}

BmpOptions TopDown(BmpOptions o) {
    o.topDown = true;
    return o;
}

std::vector<ColourValue> Entries(const std::vector<std::uint32_t>& indices) {
    const std::vector<ColourValue> p = Palette(256);
    std::vector<ColourValue> out;
    for (std::uint32_t i : indices) out.push_back(p[i]);
    return out;
}

const std::array<std::uint32_t, 3> k565 = {0xF800, 0x07E0, 0x001F};
const std::array<std::uint32_t, 3> k888 = {0x00FF0000, 0x0000FF00, 0x000000FF};
const std::array<std::uint32_t, 3> k101010 = {0x3FF00000, 0x000FFC00, 0x000003FF};

const std::vector<Variant>& Variants() {
    static const std::vector<Variant> variants = {
        {"1bit", Options(1, 0, Header::kInfo, Palette(2)), {0, 1, 1}, Entries({0, 1, 1})},
        {"4bit", Options(4, 0, Header::kInfo, Palette(16)), {0, 5, 15, 7}, Entries({0, 5, 15, 7})},
        {"8bit",
         Options(8, 0, Header::kInfo, Palette(256)),
         {0, 1, 200, 255},
         Entries({0, 1, 200, 255})},
        // Indices beyond a 4-entry table read as black.
        {"8bitShortTable",
         Options(8, 0, Header::kInfo, Palette(4)),
         {3, 4, 255},
         {Palette(4)[3], 0, 0}},
        {"8bitTopDown",
         TopDown(Options(8, 0, Header::kInfo, Palette(256))),
         {9, 8, 7, 6},
         Entries({9, 8, 7, 6})},
        // 5-5-5, each channel widened by repeating its top bits; the top bit is unused.
        {"16bit555",
         Options(16),
         {0x0000, 0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x4210, 0x8000},
         {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x848484, 0x000000}},
        {"16bit565",
         Options(16, kBitfields, Header::kInfo, {}, k565),
         {0xF800, 0x07E0, 0x0020, 0x0841, 0xFFFF},
         {0x0000FF, 0x00FF00, 0x000400, 0x080808, 0xFFFFFF}},
        {"16bit565V5",
         Options(16, kBitfields, Header::kV5, {}, k565),
         {0xF800, 0x0841, 0x001F},
         {0x0000FF, 0x080808, 0xFF0000}},
        {"24bit",
         Options(24),
         {0x123456, 0xFFFFFF, 0x000000, 0x0000FF},
         {0x123456, 0xFFFFFF, 0x000000, 0x0000FF}},
        {"24bitTopDown",
         TopDown(Options(24)),
         {0x123456, 0xABCDEF, 0x0000FF},
         {0x123456, 0xABCDEF, 0x0000FF}},
        {"24bitV4", Options(24, 0, Header::kV4), {0x123456, 0xABCDEF}, {0x123456, 0xABCDEF}},
        {"32bit", Options(32), {0x123456, 0xFFFFFF, 0x0000FF}, {0x123456, 0xFFFFFF, 0x0000FF}},
        {"32bitBitfields",
         Options(32, kBitfields, Header::kInfo, {}, k888),
         {0x00123456, 0xFF0000FF},
         {0x563412, 0xFF0000}},
        // 10 bits a channel keep their top 8.
        {"32bit101010V4",
         TopDown(Options(32, kBitfields, Header::kV4, {}, k101010)),
         {0x3FF00000, 0x00880000, 0x000003FC},
         {0x0000FF, 0x008002, 0xFF0000}},
        {"os2_1bit", Options(1, 0, Header::kOs2, Palette(2)), {1, 0}, Entries({1, 0})},
        {"os2_8bit",
         Options(8, 0, Header::kOs2, Palette(256)),
         {0, 17, 254},
         Entries({0, 17, 254})},
        {"os2_24bit", Options(24, 0, Header::kOs2), {0x123456, 0x0000FF}, {0x123456, 0x0000FF}},
        {"rle8",
         Options(8, kRle8, Header::kInfo, Palette(256)),
         {3, 3, 3, 200, 1, 9, 9},
         Entries({3, 3, 3, 200, 1, 9, 9})},
        {"rle4",
         Options(4, kRle4, Header::kInfo, Palette(16)),
         {3, 3, 3, 15, 1, 9, 9},
         Entries({3, 3, 3, 15, 1, 9, 9})},
        {"rle4Literal",
         Options(4, kRle4, Header::kInfo, Palette(16)),
         {1, 2, 3, 4, 5},
         Entries({1, 2, 3, 4, 5})},
    };
    return variants;
}

class LoadVariant : public testing::TestWithParam<Variant> {};

TEST_P(LoadVariant, EveryPixelReadsAsItsColour) {
    const Variant& v = GetParam();
    const auto at = [&](int x, int y) { return std::size_t(x + 2 * y) % v.stored.size(); };
    const auto bytes = BuildBmp(v.options, [&](int x, int y) { return v.stored[at(x, y)]; });
    Bitmap bitmap;
    Load(bitmap, bytes);
    ASSERT_EQ(bitmap.Width(), 7);
    ASSERT_EQ(bitmap.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(bitmap.Pixel(x, y), v.expected[at(x, y)]) << "at " << x << "," << y;
    EXPECT_EQ(bitmap.Pixel(7, 0), kOutsideColour);
    EXPECT_EQ(bitmap.Pixel(0, 3), kOutsideColour);
    EXPECT_EQ(bitmap.Pixel(-1, 0), kOutsideColour);

    // Row reads give what single reads give, also for stretches that start left of
    // the image, end right of it, or lie on a row outside it.
    for (int y = -1; y <= 3; ++y) {
        for (const auto& [x, count] : {std::pair{0, 7}, {-2, 5}, {3, 9}, {-1, 9}, {5, 1}, {8, 2}}) {
            std::vector<ColourValue> row(count);
            bitmap.ReadRow(x, y, row);
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(row[i], bitmap.Pixel(x + i, y)) << "row from " << x << "," << y;
        }
    }
}

// gtest prints a parameter by its name, not its bytes.
void PrintTo(const Variant& v, std::ostream* out) {
    *out << v.name;
}

INSTANTIATE_TEST_SUITE_P(Bmp, LoadVariant, testing::ValuesIn(Variants()),
                         [](const testing::TestParamInfo<Variant>& info) {
                             return info.param.name;
                         });

// Hand-made RLE streams; `rows` gives the expected colour-table indices as hex digits,
// top row first. Pixels a stream skips or never reaches read as index 0.
struct RleCase {
    const char* name;
    std::uint32_t compression;
    int width;
    int height;
    std::vector<std::uint8_t> stream;
    std::vector<std::string> rows;
};

class RleStream : public testing::TestWithParam<RleCase> {};

TEST_P(RleStream, DecodesToIndices) {
    const RleCase& c = GetParam();
    BmpOptions o;
    o.width = c.width;
    o.height = c.height;
    o.bitCount = c.compression == kRle8 ? 8 : 4;
    o.compression = c.compression;
    o.palette = Palette(16);
    o.pixelData = c.stream;
    Bitmap bitmap;
    Load(bitmap, BuildBmp(o, nullptr));
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const int index =
                std::stoi(c.rows[std::size_t(y)].substr(std::size_t(x), 1), nullptr, 16);
            EXPECT_EQ(bitmap.Pixel(x, y), Palette(16)[std::size_t(index)])
                << "at " << x << "," << y;
        }
}

void PrintTo(const RleCase& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Bmp, RleStream,
    testing::Values(
        // Delta (+2, +1) from the bottom row's third pixel, then end of bitmap.
        RleCase{
            "Delta", kRle8, 6, 3, {2, 5, 0, 2, 2, 1, 2, 7, 0, 1}, {"000000", "000077", "550000"}},
        // A repeat running past the row end is cut there and does not wrap.
        RleCase{"RepeatCutAtRowEnd", kRle8, 3, 2, {9, 4, 0, 0, 1, 3}, {"300", "444"}},
        RleCase{"Rle4Alternates", kRle4, 5, 1, {5, 0x1A, 0, 1}, {"1A1A1"}},
        // Literal runs padded to 16 bits; the stream ends without end of bitmap.
        RleCase{
            "Literals", kRle8, 4, 2, {0, 3, 1, 2, 3, 0, 0, 0, 0, 4, 4, 5, 6, 7}, {"4567", "1230"}},
        // The file ends inside a literal run: the indices that are there are used.
        RleCase{"LiteralCutShort", kRle4, 6, 1, {0, 6, 0x12, 0x30}, {"123000"}},
        // A delta down past the last row ends the image.
        RleCase{"DeltaOutOfImage", kRle8, 2, 2, {1, 6, 0, 2, 0, 200, 1, 7}, {"00", "60"}}),
    [](const testing::TestParamInfo<RleCase>& info) { return info.param.name; });

TEST(BmpLoad, FromFileAsTheExtractorWritesIt) {
    const testing_support::ScratchDir dir(TEST_BINARY_DIR);
    const fs::path path = dir.Path() / "f0000.bmp";
    ASSERT_TRUE(samples::WriteFileBytes(
        path, samples::Bmp24(321, 2, [](int x, int y) { return x * 7 + y * 0x10000; })));
    Bitmap bitmap;
    bitmap.LoadFromFile(path.string());
    ASSERT_EQ(bitmap.Width(), 321);
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0u);
    EXPECT_EQ(bitmap.Pixel(320, 0), 320u * 7);
    EXPECT_EQ(bitmap.Pixel(320, 1), 320u * 7 + 0x10000);
}

// The pixel rows start where the file header says, or right after the colour table
// when it points into the headers.
TEST(BmpLoad, PixelRowsStartAtTheFileHeadersOffset) {
    const auto file = samples::Bmp24(1, 1, [](int, int) { return 0x123456u; });
    auto gap = file;
    gap.insert(gap.begin() + 54, {0xAA, 0xBB, 0xCC, 0xDD});
    gap[10] = 58;
    auto zero = file;
    zero[10] = 0;
    auto beyond = file;
    beyond[10] = 200;
    const std::pair<std::vector<std::uint8_t>, ColourValue> cases[] = {
        {gap, 0x123456}, {zero, 0x123456}, {beyond, 0}};
    for (const auto& [bytes, colour] : cases) {
        Bitmap bitmap;
        Load(bitmap, bytes);
        EXPECT_EQ(bitmap.Pixel(0, 0), colour) << "offset " << int(bytes[10]);
    }
}

TEST(BmpLoad, PixelDataCutShortReadsAsZeroBits) {
    Bitmap bitmap;
    // 24 bits, 2 x 2, rows of 8 bytes, bottom row first: cut inside the top row's
    // second pixel, whose blue byte alone remains.
    auto rgb = samples::Bmp24(2, 2, [](int, int) { return 0x332211u; });
    rgb.resize(rgb.size() - 4);
    Load(bitmap, rgb);
    EXPECT_EQ(bitmap.Pixel(0, 1), 0x332211u);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0x332211u);
    EXPECT_EQ(bitmap.Pixel(1, 0), 0x330000u);

    // Colour-table images: the missing indices are 0, the first entry.
    BmpOptions o = Options(8, 0, Header::kInfo, Palette(3));
    auto indexed = BuildBmp(o, [](int, int) { return 2u; });
    indexed.resize(indexed.size() - 8 - 3);  // the top row and part of the middle one
    Load(bitmap, indexed);
    EXPECT_EQ(bitmap.Pixel(0, 2), Palette(3)[2]);
    EXPECT_EQ(bitmap.Pixel(4, 1), Palette(3)[2]);
    EXPECT_EQ(bitmap.Pixel(5, 1), Palette(3)[0]);
    EXPECT_EQ(bitmap.Pixel(6, 0), Palette(3)[0]);
}

// 24-bit rows wide enough for the row read's eight-pixel steps: every stretch
// reads as the single reads do, in bottom-up and top-down files and in one cut
// short inside its last stored row, where the steps must stop before the end.
TEST(BmpLoad, WideTrueColourRowsReadAsSinglePixels) {
    constexpr int kWidth = 45;
    constexpr int kHeight = 3;
    BmpOptions bottomUp = Options(24);
    bottomUp.width = kWidth;
    bottomUp.height = kHeight;
    BmpOptions topDown = bottomUp;
    topDown.topDown = true;
    const auto colour = [](int x, int y) {
        return (0x01F3A7u * std::uint32_t(x + 50 * y)) & 0xFFFFFF;
    };
    std::vector<std::uint8_t> cut = BuildBmp(bottomUp, colour);
    cut.resize(cut.size() - 3 * 10 - 2);
    for (const auto& bytes : {BuildBmp(bottomUp, colour), BuildBmp(topDown, colour), cut}) {
        Bitmap bitmap;
        Load(bitmap, bytes);
        ASSERT_EQ(bitmap.Width(), kWidth);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                std::vector<ColourValue> row(std::size_t(kWidth - x));
                bitmap.ReadRow(x, y, row);
                for (int i = 0; i < kWidth - x; ++i) {
                    ASSERT_EQ(row[i], bitmap.Pixel(x + i, y)) << "row from " << x << "," << y;
                }
            }
        }
    }
    // The cut file's top row ends in zero bits; the rows below it are whole.
    Bitmap bitmap;
    Load(bitmap, cut);
    EXPECT_EQ(bitmap.Pixel(kWidth - 1, 0), 0u);
    EXPECT_EQ(bitmap.Pixel(kWidth - 1, 1), colour(kWidth - 1, 1));
}

TEST(BmpLoad, WritesOverALoadedImage) {
    Bitmap bitmap;
    LoadPrevious(bitmap);
    bitmap.SetPixel(1, 0, 0xABCDEF);
    bitmap.SetPixel(2, 0, 0);  // outside: ignored
    EXPECT_EQ(bitmap.Pixel(1, 0), 0xABCDEFu);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0x102030u);
    EXPECT_EQ(bitmap.Pixel(1, 1), 0x102030u * 4);
    EXPECT_EQ(bitmap.Pixel(2, 0), kOutsideColour);
    // A new load drops the writes.
    LoadPrevious(bitmap);
    ExpectPrevious(bitmap);
}

// Every file of tests/data/bmp/<folder> fails with the folder's message and leaves
// the previous image in place.
TEST(BmpLoad, MalformedFilesFailAndKeepThePreviousImage) {
    const std::pair<const char*, std::string> folders[] = {
        {"invalid", "Bitmap image is not valid"},
        {"short", "Stream read error"},
        {"nomem", "System Error.  Code: 12.\nCannot allocate memory"},
    };
    for (const auto& [folder, message] : folders) {
        int files = 0;
        for (const auto& entry :
             fs::directory_iterator(fs::path(TEST_SOURCE_DIR) / "data/bmp" / folder)) {
            if (entry.path().extension() != ".bmp") continue;
            ++files;
            Bitmap bitmap;
            LoadPrevious(bitmap);
            EXPECT_EQ(ErrorOf([&] { bitmap.LoadFromFile(entry.path().string()); }), message)
                << entry.path().filename();
            ExpectPrevious(bitmap);
        }
        EXPECT_GT(files, 0) << folder;
    }
}

// Missing files, folders, FIFOs and devices fail at once with "Cannot open file":
// a FIFO without a writer must not block the open, nor a device the read.
TEST(BmpLoad, FileThatCannotBeOpened) {
    const fs::path fifo =
        fs::path(TEST_BINARY_DIR) / ("bitmap_test_fifo." + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {std::string(TEST_BINARY_DIR) + "/no such file.bmp",
                                 std::string(TEST_SOURCE_DIR) + "/data/bmp", fifo.string(),
                                 "/dev/null", "/dev/zero"};
    for (const std::string& path : paths) {
        auto done = std::make_shared<std::promise<std::string>>();
        std::future<std::string> error = done->get_future();
        std::thread([path, done] {
            Bitmap bitmap;
            LoadPrevious(bitmap);
            std::string message = ErrorOf([&] { bitmap.LoadFromFile(path); });
            if (bitmap.Width() != 2) message += " (the previous image is gone)";
            done->set_value(message);
        }).detach();
        if (error.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "loading " << path << " blocks";
            // A load blocked in the FIFO's open goes on once a writer comes.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            continue;
        }
        EXPECT_EQ(error.get(), "Cannot open file " + path);
    }
    fs::remove(fifo);
}

// Small files that claim 60000 x 60000 pixels load with memory of the order of the
// file, not of the claim, and their pixels can be read and written.
TEST(BmpLoad, HugeClaimedSizeStaysSmall) {
    BmpOptions rgb;
    rgb.width = rgb.height = 60000;
    rgb.pixelData = std::vector<std::uint8_t>(46, 0x7F);
    BmpOptions rle = rgb;
    rle.bitCount = 8;
    rle.compression = kRle8;
    rle.palette = Palette(2);
    // A repeat, a delta far up and right, another repeat; no end of bitmap.
    rle.pixelData = std::vector<std::uint8_t>{255, 1, 0, 2, 255, 255, 3, 1};
    for (const BmpOptions& o : {rgb, rle}) {
        const auto bytes = BuildBmp(o, nullptr);
        ASSERT_LT(bytes.size(), 200u);
        Bitmap bitmap;
        const std::size_t peak = PeakHeapOf([&] {
            Load(bitmap, bytes);
            bitmap.SetPixel(59999, 0, 0x123456);
        });
        EXPECT_LT(peak, std::size_t(1) << 20);
        ASSERT_EQ(bitmap.Width(), 60000);
        ASSERT_EQ(bitmap.Height(), 60000);
        EXPECT_EQ(bitmap.Pixel(59999, 0), 0x123456u);
        EXPECT_EQ(bitmap.Pixel(30000, 30000), o.compression == kRle8 ? Palette(2)[0] : 0u);
        EXPECT_EQ(bitmap.Pixel(60000, 0), kOutsideColour);
    }
    // What the file holds still reads: the RLE repeat at the bottom left, the
    // delta's target 255 rows up, the 24-bit bytes at the bottom left.
    Bitmap bitmap;
    Load(bitmap, BuildBmp(rle, nullptr));
    EXPECT_EQ(bitmap.Pixel(254, 59999), Palette(2)[1]);
    EXPECT_EQ(bitmap.Pixel(255, 59999), Palette(2)[0]);
    EXPECT_EQ(bitmap.Pixel(510, 59999 - 255), Palette(2)[1]);
    Load(bitmap, BuildBmp(rgb, nullptr));
    EXPECT_EQ(bitmap.Pixel(14, 59999), 0x7F7F7Fu);
    EXPECT_EQ(bitmap.Pixel(15, 59999), 0x7F0000u);
}

}  // namespace

namespace {

// RLE files made only of the codes that cost a decoder the most, 4 MB each, over
// a claimed size that all of them fit in: loaded from disk, whole or by rows and
// then the rest, they take their size and at most an eighth more of heap at any
// moment. A record per code kept 12 to 24 times, a row load that read its
// stream in doubling steps up to 1.6 times.
struct HostileRle {
    const char* name;
    int width;
    int height;
    std::vector<std::uint8_t> code;  // repeated to fill the stream
    int pixelsPerCode;               // along the bottom row, or 0: one row each
};

class HostileRleFile : public testing::TestWithParam<HostileRle> {};

TEST_P(HostileRleFile, PeakHeapStaysWithinAnEighthOverTheFileSize) {
    const HostileRle& c = GetParam();
    constexpr std::size_t kStreamBytes = std::size_t(4) << 20;
    BmpOptions o;
    o.width = c.width;
    o.height = c.height;
    o.bitCount = 8;
    o.compression = kRle8;
    o.palette = Palette(8);
    std::vector<std::uint8_t> stream;
    const std::size_t codes = kStreamBytes / c.code.size();
    for (std::size_t i = 0; i < codes; ++i)
        stream.insert(stream.end(), c.code.begin(), c.code.end());
    o.pixelData = std::move(stream);
    const fs::path path = fs::path(TEST_BINARY_DIR) / ("bitmap_test_" + std::string(c.name) +
                                                       std::to_string(::getpid()) + ".bmp");
    std::vector<std::uint8_t> bytes = BuildBmp(o, nullptr);
    const std::size_t fileSize = bytes.size();
    ASSERT_TRUE(samples::WriteFileBytes(path.string(), bytes));
    bytes = {};

    // No spare buffer of an earlier load to take the bytes in.
    while (platform::TakeSpare().bytes) {
    }
    Bitmap bitmap;
    const std::size_t peak = PeakHeapOf([&] { bitmap.LoadFromFile(path.string()); });
    // Loaded by the rows of a window at the top (which the stream reaches
    // last), then the rest of it.
    Bitmap rows;
    const std::size_t rowsPeak = PeakHeapOf([&] {
        rows.LoadRowsFromFile(path.string(), [](int, int) { return platform::RowRange{0, 50}; });
        rows.HoldAllRows();
    });
    fs::remove(path);
    std::printf("%s: file %zu bytes, peak %.3f x, by rows %.3f x\n", c.name, fileSize,
                double(peak) / double(fileSize), double(rowsPeak) / double(fileSize));
    // The file's bytes, marks of at most an eighth of them, a little more.
    const std::size_t bound = fileSize + fileSize / 8 + (std::size_t{64} << 10);
    EXPECT_LT(peak, bound) << "file of " << fileSize << " bytes";
    EXPECT_LT(rowsPeak, bound) << "file of " << fileSize << " bytes";

    // The last code's pixel, and the one after it, which no code sets.
    const int last = int(codes) - 1;
    const auto [x, y] = c.pixelsPerCode > 0 ? std::pair{last * c.pixelsPerCode, c.height - 1}
                                            : std::pair{0, c.height - 1 - last};
    EXPECT_EQ(bitmap.Pixel(x, y), Palette(8)[7]);
    const auto [nx, ny] =
        c.pixelsPerCode > 0 ? std::pair{x + c.pixelsPerCode, y} : std::pair{0, y - 1};
    EXPECT_EQ(bitmap.Pixel(nx, ny), Palette(8)[0]);
}

void PrintTo(const HostileRle& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Bmp, HostileRleFile,
    testing::Values(HostileRle{"OnePixelRepeats", 1 << 30, 1, {1, 7}, 1},
                    HostileRle{"OneRepeatPerRow", 1, 1 << 30, {1, 7, 0, 0}, 0},
                    HostileRle{"ShortLiterals", 1 << 30, 1, {0, 3, 7, 7, 7, 0}, 3},
                    HostileRle{"RepeatsAndDeltas", 1 << 30, 1, {1, 7, 0, 2, 1, 0}, 2}),
    [](const testing::TestParamInfo<HostileRle>& info) { return info.param.name; });

}  // namespace

namespace {

// ---- Loads of some rows against loads of the whole file ----

// A picture of 97 x 120 (odd width, larger than the 80 x 50 window) whose stored
// values change along both axes: indices, words or colours for each depth.
std::uint32_t RowsPicture(const BmpOptions& o, int x, int y) {
    const std::uint32_t v = std::uint32_t(x / 4 * 5 + y * 3) ^ std::uint32_t(y > 60 ? x : 0);
    if (o.bitCount <= 8) return v % (1u << o.bitCount);
    return (v * 0x9E3779B1u) >> (o.bitCount == 16 ? 16 : 8);
}

BmpOptions RowsOptions(int bits, std::uint32_t compression = 0, bool topDown = false,
                       Header header = Header::kInfo) {
    BmpOptions o;
    o.width = 97;
    o.height = 120;
    o.bitCount = bits;
    o.compression = compression;
    o.topDown = topDown;
    o.header = header;
    if (bits <= 8) o.palette = Palette(1 << bits);
    if (compression == kBitfields) o.masks = {0xF800, 0x07E0, 0x001F};
    return o;
}

std::vector<std::uint8_t> RowsFile(const BmpOptions& o) {
    return BuildBmp(o, [&](int x, int y) { return RowsPicture(o, x, y); });
}

// The same file cut `from_end` bytes before its end.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t fromEnd) {
    bytes.resize(bytes.size() - fromEnd);
    return bytes;
}

// A hand-made RLE8 stream over 97 x 120: repeats on the bottom rows, a delta
// that jumps from row 5 into row 70 (over the rows of some windows), literal
// runs there, and an end of bitmap at row 100 (the rows above it are index 0).
std::vector<std::uint8_t> RleWithDeltas() {
    BmpOptions o = RowsOptions(8, kRle8);
    std::vector<std::uint8_t> s;
    for (int row = 0; row < 5; ++row) s.insert(s.end(), {40, std::uint8_t(row + 1), 57, 9, 0, 0});
    s.insert(s.end(), {20, 3, 0, 2, 11, 65});  // from (20, 5) to (31, 70)
    for (int row = 70; row < 100; ++row) {
        s.insert(s.end(), {0, 5, 1, 2, 3, 4, std::uint8_t(row), 0, 30, std::uint8_t(row), 0, 0});
    }
    s.insert(s.end(), {0, 1});
    o.pixelData = s;
    return BuildBmp(o, nullptr);
}

struct RowsCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

std::vector<RowsCase> RowsCases() {
    std::vector<RowsCase> cases = {
        {"Bgr24BottomUp", RowsFile(RowsOptions(24))},
        {"Bgr24TopDown", RowsFile(RowsOptions(24, 0, true))},
        {"Bgrx32", RowsFile(RowsOptions(32))},
        {"Indexed8", RowsFile(RowsOptions(8))},
        {"Indexed4TopDown", RowsFile(RowsOptions(4, 0, true))},
        {"Indexed1", RowsFile(RowsOptions(1))},
        {"Masked16V5", RowsFile(RowsOptions(16, kBitfields, false, Header::kV5))},
        {"Os2Bgr24", RowsFile(RowsOptions(24, 0, false, Header::kOs2))},
        {"Rle8", RowsFile(RowsOptions(8, kRle8))},
        {"Rle4", RowsFile(RowsOptions(4, kRle4))},
        {"Rle8DeltasAndEndOfBitmap", RleWithDeltas()},
        // Cut inside the rows of the windows below: 24 bits bottom-up (row 30
        // from the top is file row 89), top-down (file row 30), RLE in its stream.
        {"Bgr24BottomUpCutInRow30", Cut(RowsFile(RowsOptions(24)), 30 * 292 + 100)},
        {"Bgr24TopDownCutInRow30", Cut(RowsFile(RowsOptions(24, 0, true)), 89 * 292 + 100)},
        {"Rle8CutShort", Cut(RowsFile(RowsOptions(8, kRle8)), 2000)},
        {"Indexed8CutInTheHeaderRows", Cut(RowsFile(RowsOptions(8)), 97 * 120)},
    };
    BmpOptions small = RowsOptions(24);
    small.width = 40;
    small.height = 30;
    cases.push_back({"SmallerThanTheWindow", RowsFile(small)});
    // Literal runs all over 400 x 250: a stream of 100 KB, read in several steps.
    BmpOptions large = RowsOptions(8, kRle8);
    large.width = 400;
    large.height = 250;
    cases.push_back({"Rle8ReadInSteps", BuildBmp(large, [](int x, int y) {
                         return (std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u) >> 24;
                     })});
    return cases;
}

// Whether this process holds the file at `path` open: a load by rows does until
// the rest of the file is read.
bool OpenHere(const fs::path& path) {
    const fs::path file = fs::canonical(path);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == file) return true;
    }
    return false;
}

// Waits, without reading the bitmap, until the rest of a file loaded by rows has
// been read.
void AwaitRestRead(const fs::path& path) {
    for (int i = 0; i < 20000 && OpenHere(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(OpenHere(path)) << "the rest of the file was not read";
}

// Rewrites the file in place as the extractor writes its frames: the same file,
// opened without truncation, emptied, then written.
void RewriteInPlace(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    platform::File file;
    ASSERT_TRUE(file.Open(path.string()));
    file.Write(bytes.data(), bytes.size());
    file.Close();
}

class RowsLoad : public testing::TestWithParam<RowsCase> {};

// Every range of rows, in the image, across its edges and outside it, reads as the
// whole file does: the rows wanted with the file emptied at once after the load
// (so they are the ones the load read itself), and once the rest of the file is
// read beside it, every row, with the file emptied then.
TEST_P(RowsLoad, ReadsAsTheWholeFile) {
    const RowsCase& c = GetParam();
    const fs::path path =
        fs::path(TEST_BINARY_DIR) / ("bitmap_test_rows_" + std::string(c.name) + ".bmp");
    const platform::RowRange ranges[] = {{0, 50},    {10, 60},   {70, 120},  {-20, 30},
                                         {100, 150}, {200, 250}, {-60, -10}, {5, 5},
                                         {0, 1},     {119, 120}, {29, 79},   {0, 120}};
    for (const platform::RowRange& range : ranges) {
        SCOPED_TRACE(testing::Message() << "rows " << range.first << " to " << range.last);
        ASSERT_TRUE(samples::WriteFileBytes(path.string(), c.bytes));
        Bitmap whole;
        whole.LoadFromFile(path.string());
        const auto load = [&](Bitmap& rows) {
            ASSERT_TRUE(samples::WriteFileBytes(path.string(), c.bytes));
            rows.LoadRowsFromFile(path.string(), [&](int width, int height) {
                EXPECT_EQ(width, whole.Width());
                EXPECT_EQ(height, whole.Height());
                return range;
            });
            ASSERT_EQ(rows.Width(), whole.Width());
            ASSERT_EQ(rows.Height(), whole.Height());
        };
        const auto expectRow = [&](const Bitmap& rows, int y) {
            std::vector<ColourValue> want(std::size_t(whole.Width() + 2));
            std::vector<ColourValue> got(want.size());
            whole.ReadRow(-1, y, want);
            rows.ReadRow(-1, y, got);
            EXPECT_EQ(got, want) << "row " << y;
        };

        Bitmap rows;
        load(rows);
        fs::resize_file(path, 0);
        const int first = int(std::clamp<std::int64_t>(range.first, 0, whole.Height()));
        const int last = int(std::clamp<std::int64_t>(range.last, first, whole.Height()));
        for (int y = first; y < last; ++y) {
            expectRow(rows, y);
            for (int x = 0; x < whole.Width(); x += 7)
                EXPECT_EQ(rows.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
        }

        Bitmap later;
        load(later);
        AwaitRestRead(path);
        fs::resize_file(path, 0);
        for (int y = -1; y <= whole.Height(); ++y) expectRow(later, y);
    }
    fs::remove(path);
}

void PrintTo(const RowsCase& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(Bmp, RowsLoad, testing::ValuesIn(RowsCases()),
                         [](const testing::TestParamInfo<RowsCase>& info) {
                             return info.param.name;
                         });

// Every variant of the loader's table, loaded by each of its rows alone.
TEST(RowsLoadVariants, EachRowReadsAsTheWholeFile) {
    const testing_support::ScratchDir dir(TEST_BINARY_DIR);
    const fs::path path = dir.Path() / "variant.bmp";
    for (const Variant& v : Variants()) {
        SCOPED_TRACE(v.name);
        const auto bytes = BuildBmp(v.options, [&](int x, int y) {
            return v.stored[std::size_t(x + 2 * y) % v.stored.size()];
        });
        ASSERT_TRUE(samples::WriteFileBytes(path.string(), bytes));
        Bitmap whole;
        whole.LoadFromFile(path.string());
        for (int y = 0; y < whole.Height(); ++y) {
            Bitmap rows;
            rows.LoadRowsFromFile(path.string(), [y](int, int) {
                return platform::RowRange{y, y + 1};
            });
            for (int x = -1; x <= whole.Width(); ++x)
                EXPECT_EQ(rows.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
        }
    }
}

// A file rewritten in place after its load by rows, as the extractor writes its
// frames, reads as it was loaded, every row of it: the rest of it was read from
// the load on, and nothing reads it again.
TEST(RowsLoadVariants, ReadsAsLoadedWhenTheFileIsRewrittenLater) {
    const testing_support::ScratchDir dir(TEST_BINARY_DIR);
    const fs::path path = dir.Path() / "rewritten.bmp";
    const auto larger = BuildBmp(RowsOptions(24), [](int x, int y) { return 0x10203u * (x + y); });
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } files[] = {
        {"24 bits", RowsFile(RowsOptions(24))},
        {"RLE8", RowsFile(RowsOptions(8, kRle8))},
    };
    for (const auto& file : files) {
        BmpOptions otherSize = RowsOptions(24);
        otherSize.width = 321;
        otherSize.height = 240;
        std::vector<std::uint8_t> half(file.bytes.begin(),
                                       file.bytes.begin() + file.bytes.size() / 2);
        const std::pair<const char*, std::vector<std::uint8_t>> rewrites[] = {
            {"another image of the same size", larger},
            {"a larger image",
             BuildBmp(otherSize, [](int x, int y) { return 0xFFu * (x % 2 + y); })},
            {"its first half", half},
            {"nothing", {}},
        };
        for (const auto& [how, bytes] : rewrites) {
            SCOPED_TRACE(testing::Message() << file.name << " rewritten with " << how);
            ASSERT_TRUE(samples::WriteFileBytes(path.string(), file.bytes));
            Bitmap whole;
            whole.LoadFromFile(path.string());
            Bitmap rows;
            rows.LoadRowsFromFile(path.string(), [](int, int) {
                return platform::RowRange{0, 50};
            });
            AwaitRestRead(path);
            RewriteInPlace(path, bytes);
            for (int y = 0; y < whole.Height(); ++y)
                for (int x = 0; x < whole.Width(); x += 3)
                    ASSERT_EQ(rows.Pixel(x, y), whole.Pixel(x, y)) << x << "," << y;
        }
    }
}

// The row load keeps every rule of the whole load: the same messages for the
// malformed files and for paths that are no files.
TEST(RowsLoadVariants, FailsAsTheWholeLoad) {
    std::vector<std::string> paths = {std::string(TEST_BINARY_DIR) + "/no such file.bmp",
                                      std::string(TEST_SOURCE_DIR) + "/data/bmp", "/dev/zero"};
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(TEST_SOURCE_DIR) / "data/bmp"))
        if (entry.path().extension() == ".bmp") paths.push_back(entry.path().string());
    for (const std::string& path : paths) {
        Bitmap whole;
        Bitmap rows;
        LoadPrevious(rows);
        const std::string message = ErrorOf([&] { whole.LoadFromFile(path); });
        EXPECT_FALSE(message.empty()) << path;
        EXPECT_EQ(
            ErrorOf([&] {
                rows.LoadRowsFromFile(path, [](int, int) { return platform::RowRange{0, 50}; });
            }),
            message)
            << path;
        ExpectPrevious(rows);
    }
}

}  // namespace
