// The AVI reader over clips the tests make: uncompressed ones from our own AVI
// writer for exact pixels; a table of sizes, pixel formats and codecs made by
// the ffmpeg command, each frame checked against ffmpeg's own decode of the same
// file; and clips damaged on purpose, which must never give a made-up frame.
#include "extractor/avireader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "extractor/bmpwriter.h"
#include "image/bitmap.h"
#include "io/uniquefd.h"
#include "media/avifile.h"
#include "media/avifiletesting.h"
#include "media/videofile.h"
#include "samples/aviwriter.h"
#include "samples/writefile.h"
#include "tests/support/ffmpegclips.h"
#include "tests/support/framecheck.h"

namespace {

namespace fs = std::filesystem;
using platform::BITMAPINFOHEADER;
using testing_support::ClipFolder;
using testing_support::FfmpegClip;
using testing_support::TestPattern;

using testing_support::BmpOf;
using testing_support::ColoursOf;
using testing_support::Frame;
using testing_support::PackedCopy;
using testing_support::ToTopDownBgr;
using FrameRect = testing_support::Rect;

// Every frame the clip claims, in order: the packed frame, or nullopt for a
// frame that cannot be read.
std::vector<std::optional<Frame>> ReadFrames(kelvado::CAviReader& reader,
                                             const std::vector<std::int32_t>& order) {
    std::vector<std::optional<Frame>> frames;
    for (std::int32_t i : order) {
        const std::uint8_t* pixels = nullptr;
        const BITMAPINFOHEADER* header = nullptr;
        if (reader.GetFrame(i, &pixels, &header))
            frames.push_back(PackedCopy(header, pixels));
        else
            frames.push_back(std::nullopt);
    }
    return frames;
}

std::vector<std::int32_t> Range(std::int32_t count) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) order[i] = i;
    return order;
}

std::vector<std::optional<Frame>> ReadEveryFrame(const fs::path& clip) {
    kelvado::CAviReader reader;
    if (!reader.Open(clip.c_str())) return {};
    std::int32_t width = 0, height = 0, count = 0;
    reader.GetInfo(&width, &height, &count);
    return ReadFrames(reader, Range(count));
}

// Each frame with a reader of its own: nothing read before it.
std::vector<std::optional<Frame>> ReadEachFrameAlone(const fs::path& clip, std::int32_t count) {
    std::vector<std::optional<Frame>> frames;
    for (std::int32_t i = 0; i < count; ++i) {
        kelvado::CAviReader reader;
        if (!reader.Open(clip.c_str())) return {};
        frames.push_back(ReadFrames(reader, {i})[0]);
    }
    return frames;
}

// Pixel rows of a deterministic noise picture.
std::vector<std::uint8_t> NoiseRows(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> rows(size);
    unsigned state = seed * 2654435761u + 1;
    for (auto& byte : rows) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return rows;
}

// ---- Exact pixels of uncompressed clips ----

struct UncompressedCase {
    const char* name;
    int bitCount;
    std::int32_t width;  // odd widths give padded rows
    bool openDml = false;
    // A stream header that claims more frames than the file has chunks for.
    std::optional<std::uint32_t> headerLength = std::nullopt;
    // Part of the palette changes before frame 3 (8-bit only).
    bool paletteChange = false;
};

constexpr std::size_t kChangedFrom = 3;
constexpr std::uint8_t kFirstChanged = 16;
constexpr std::uint32_t kChangedEntries = 32;

class UncompressedClip : public testing::TestWithParam<UncompressedCase> {};

// Frames 2 and 5 are dropped (empty chunks, the last at the end of the
// stream): they repeat the picture before them. Every frame the header counts
// past the chunks fails, whichever index (idx1 or OpenDML) lists them.
TEST_P(UncompressedClip, FramesComeBackAsWrittenAndADroppedFrameRepeatsThePictureBeforeIt) {
    const UncompressedCase& c = GetParam();
    samples::AviVideo video;
    video.width = c.width;
    video.height = 9;
    video.bitCount = c.bitCount;
    video.openDml = c.openDml;
    video.headerLength = c.headerLength;
    if (c.bitCount == 8)
        for (std::uint32_t i = 0; i < 256; ++i) video.palette.push_back(i * 0x010307u & 0xFFFFFF);
    std::vector<std::uint32_t> changedPalette = video.palette;
    if (c.paletteChange) {
        samples::AviVideo::PaletteChange change{kChangedFrom, kFirstChanged, {}};
        for (std::uint32_t i = 0; i < kChangedEntries; ++i) {
            change.colours.push_back(0xFFFFFF - i * 0x030201u);
            changedPalette[kFirstChanged + i] = change.colours.back();
        }
        video.paletteChanges.push_back(change);
    }
    const std::size_t imageSize = platform::BmpRowSize(c.width, c.bitCount) * video.height;
    for (unsigned i = 0; i < 6; ++i) video.frames.push_back(NoiseRows(imageSize, i));
    video.frames[2].clear();  // dropped
    video.frames[5].clear();  // dropped at the end of the stream
    const fs::path path = ClipFolder() / (std::string(c.name) + ".avi");
    ASSERT_TRUE(samples::WriteAvi(path.string(), video));

    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    std::int32_t width = 0, height = 0, count = 0;
    ASSERT_TRUE(reader.GetInfo(&width, &height, &count));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, 9);
    EXPECT_EQ(count, static_cast<std::int32_t>(c.headerLength.value_or(6)));

    // Out of order, so that the dropped frames are met by a seek and by stepping on.
    for (std::int32_t i : {5, 3, 2, 0, 1, 2, 4, 5}) {
        SCOPED_TRACE(i);
        const std::uint8_t* pixels = nullptr;
        const BITMAPINFOHEADER* header = nullptr;
        ASSERT_TRUE(reader.GetFrame(i, &pixels, &header));
        EXPECT_EQ(header->biSize, 40u);
        EXPECT_EQ(header->biWidth, c.width);
        EXPECT_EQ(header->biHeight, 9);
        EXPECT_EQ(header->biPlanes, 1);
        EXPECT_EQ(header->biBitCount, c.bitCount);
        EXPECT_EQ(header->biCompression, platform::kBiRgb);
        EXPECT_EQ(header->biSizeImage, imageSize);
        ASSERT_EQ(pixels, reinterpret_cast<const std::uint8_t*>(header) + 40);
        const std::uint8_t* rows = pixels;
        if (c.bitCount == 8) {
            ASSERT_EQ(header->biClrUsed, 256u);
            const std::vector<std::uint32_t>& palette =
                static_cast<std::size_t>(i) >= kChangedFrom ? changedPalette : video.palette;
            for (std::uint32_t k = 0; k < 256; ++k) {
                const std::uint32_t entry = pixels[k * 4] | pixels[k * 4 + 1] << 8 |
                                            pixels[k * 4 + 2] << 16 | pixels[k * 4 + 3] << 24;
                ASSERT_EQ(entry, palette[k]) << "entry " << k;
            }
            rows = pixels + 1024;
        } else {
            EXPECT_EQ(header->biClrUsed, 0u);
        }
        const std::vector<std::uint8_t>& expected = video.frames[i == 2 || i == 5 ? i - 1 : i];
        // Row padding is not picture data: compare the picture bytes of each row.
        const std::size_t rowSize = platform::BmpRowSize(c.width, c.bitCount);
        const std::size_t used = static_cast<std::size_t>(c.width) * c.bitCount / 8;
        for (std::size_t y = 0; y < 9; ++y)
            ASSERT_TRUE(std::equal(rows + y * rowSize, rows + y * rowSize + used,
                                   expected.begin() + y * rowSize))
                << "row " << y;
    }
    for (std::int32_t i = 6; i < count; ++i) {
        const std::uint8_t* pixels = nullptr;
        const BITMAPINFOHEADER* header = nullptr;
        EXPECT_FALSE(reader.GetFrame(i, &pixels, &header))
            << "frame " << i << " is past the chunks";
    }
    EXPECT_TRUE(reader.Close());
}

void PrintTo(const UncompressedCase& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    AviReader, UncompressedClip,
    testing::Values(
        UncompressedCase{.name = "bgr24", .bitCount = 24, .width = 13},
        UncompressedCase{.name = "pal8", .bitCount = 8, .width = 11},
        UncompressedCase{.name = "bgr24_opendml", .bitCount = 24, .width = 13, .openDml = true},
        UncompressedCase{
            .name = "bgr24_header_longer", .bitCount = 24, .width = 13, .headerLength = 8},
        UncompressedCase{.name = "bgr24_opendml_header_longer",
                         .bitCount = 24,
                         .width = 13,
                         .openDml = true,
                         .headerLength = 8},
        UncompressedCase{.name = "pal8_palette_change",
                         .bitCount = 8,
                         .width = 11,
                         .headerLength = 8,
                         .paletteChange = true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Sizes, pixel formats and codecs against ffmpeg's own decode ----

// Frames of each clip of the table: two groups of pictures, with B-frames
// where the codec has them.
constexpr int kTableFrames = 5;

struct Codec {
    const char* name;
    const char* encoder;
    const char* options;
    int bitCount;    // of our packed frames
    int bound;       // largest difference per channel from ffmpeg's BGR24
    int sizeFactor;  // the encoder wants width and height multiples of it
    bool allSizes;   // every size of the table, or its smallest and 854 x 480
};

// The pixel formats the decoders deliver: 4:2:0, 4:2:2, 4:4:4, NV12, 10-bit,
// grey, RGB and palettised. Every one converts exactly as ffmpeg converts it
// (both use libswscale with the same settings): the bound is 0 for all.
const Codec kCodecs[] = {
    {"mjpeg420", "mjpeg", "-pix_fmt yuvj420p -q:v 3", 24, 0, 1, true},
    {"mjpeg422", "mjpeg", "-pix_fmt yuvj422p -q:v 3", 24, 0, 1, false},
    {"mjpeg444", "mjpeg", "-pix_fmt yuvj444p -q:v 3", 24, 0, 1, false},
    {"mpeg4", "mpeg4", "-bf 2 -g 3 -q:v 4", 24, 0, 1, true},
    {"h264", "libx264", "-pix_fmt yuv420p -bf 2 -g 3", 24, 0, 2, true},
    {"h264_422", "libx264", "-pix_fmt yuv422p -bf 2 -g 3", 24, 0, 2, false},
    {"h264_444", "libx264", "-pix_fmt yuv444p -bf 2 -g 3", 24, 0, 2, false},
    {"h264_10bit", "libx264", "-pix_fmt yuv420p10le -bf 2 -g 3", 24, 0, 2, false},
    {"h264_bt709", "libx264", "-pix_fmt yuv420p -colorspace bt709 -color_range tv", 24, 0, 2,
     false},
    {"h264_full_range", "libx264", "-pix_fmt yuvj420p", 24, 0, 2, false},
    {"mpeg2", "mpeg2video", "-bf 2 -g 3 -q:v 4", 24, 0, 2, false},
    {"ffv1_420", "ffv1", "-pix_fmt yuv420p", 24, 0, 1, true},
    {"ffv1_444", "ffv1", "-pix_fmt yuv444p", 24, 0, 1, false},
    {"ffv1_10bit", "ffv1", "-pix_fmt yuv422p10le", 24, 0, 1, false},
    {"ffv1_grey", "ffv1", "-pix_fmt gray", 8, 0, 1, false},
    {"ffv1_grey10", "ffv1", "-pix_fmt gray10le", 8, 0, 1, false},
    {"ffv1_bgr0", "ffv1", "-pix_fmt bgr0", 24, 0, 1, false},
    {"huffyuv_422", "huffyuv", "-pix_fmt yuv422p", 24, 0, 2, true},
    {"huffyuv_rgb", "huffyuv", "-pix_fmt rgb24", 24, 0, 1, false},
    {"utvideo_422", "utvideo", "-pix_fmt yuv422p", 24, 0, 2, false},
    {"utvideo_gbrp", "utvideo", "-pix_fmt gbrp", 24, 0, 1, false},
    {"raw_bgr24", "rawvideo", "-pix_fmt bgr24", 24, 0, 1, true},
    {"raw_nv12", "rawvideo", "-pix_fmt nv12", 24, 0, 1, false},
    {"raw_grey", "rawvideo", "-pix_fmt gray", 8, 0, 1, false},
    {"raw_pal8", "rawvideo", "-pix_fmt pal8", 8, 0, 1, false},
    {"raw_rgb555", "rawvideo", "-pix_fmt rgb555le", 24, 0, 1, false},
    {"raw_bgra", "rawvideo", "-pix_fmt bgra", 24, 0, 1, false},
    {"msvideo1", "msvideo1", "", 24, 0, 4, false},
    {"cinepak", "cinepak", "", 24, 0, 4, false},
};

// Everyday frame sizes and odd ones, odd and even heights; the first is the
// smallest (the one the memory checker runs).
constexpr std::pair<int, int> kSizes[] = {
    {97, 63}, {98, 62}, {104, 61}, {200, 150}, {426, 241}, {854, 480}, {1366, 767},
};

struct ClipCase {
    const Codec* codec;
    int width;
    int height;
    std::string name;
};

void PrintTo(const ClipCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<ClipCase> TableCases() {
    std::vector<ClipCase> cases;
    for (const Codec& codec : kCodecs) {
        for (const auto& [width, height] : kSizes) {
            if (!codec.allSizes && width != kSizes[0].first && width != 854) continue;
            // Sizes the encoder refuses go up to the next it takes.
            const int f = codec.sizeFactor;
            const int w = (width + f - 1) / f * f;
            const int h = (height + f - 1) / f * f;
            cases.push_back(
                {&codec, w, h,
                 std::string(codec.name) + "_" + std::to_string(w) + "x" + std::to_string(h)});
        }
    }
    return cases;
}

class ClipTable : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipTable, EveryFrameMatchesFfmpegsDecodeInAnyOrder) {
    const ClipCase& c = GetParam();
    if (!testing_support::HasEncoder(c.codec->encoder))
        GTEST_SKIP() << "ffmpeg has no " << c.codec->encoder << " encoder";
    const fs::path clip =
        FfmpegClip(c.name + ".avi", TestPattern(c.width, c.height, kTableFrames) + " -c:v " +
                                        c.codec->encoder + " " + c.codec->options);
    ASSERT_FALSE(clip.empty()) << "ffmpeg cannot make " << c.name;
    const auto reference = testing_support::FfmpegFrames(clip, c.width, c.height);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(kTableFrames));

    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(clip.c_str()));
    std::int32_t width = 0, height = 0, count = 0;
    ASSERT_TRUE(reader.GetInfo(&width, &height, &count));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    ASSERT_EQ(count, kTableFrames);
    const auto frames = ReadFrames(reader, Range(count));
    const std::size_t rowSize = platform::BmpRowSize(c.width, c.codec->bitCount);
    const std::size_t used = static_cast<std::size_t>(c.width) * c.codec->bitCount / 8;
    int worst = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(frames[i]);
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(frames[i]->data());
        ASSERT_EQ(header->biBitCount, c.codec->bitCount);
        ASSERT_EQ(header->biWidth, c.width);
        ASSERT_EQ(header->biHeight, c.height);
        ASSERT_EQ(header->biSizeImage, rowSize * c.height);
        const std::uint8_t* pixels = frames[i]->data() + header->biSize;
        const std::uint8_t* rows = c.codec->bitCount == 8 ? pixels + 1024 : pixels;
        for (int y = 0; y < c.height; ++y)
            for (std::size_t k = used; k < rowSize; ++k)
                ASSERT_EQ(rows[y * rowSize + k], 0) << "padding of row " << y;
        const Frame bgr = ToTopDownBgr(*header, pixels);
        ASSERT_EQ(bgr.size(), reference[i].size());
        for (std::size_t k = 0; k < bgr.size(); ++k)
            worst = std::max(worst, std::abs(bgr[k] - reference[i][k]));
    }
    EXPECT_LE(worst, c.codec->bound);
    EXPECT_TRUE(reader.Close());

    // Backwards, then each frame with nothing read before it: the same frames.
    kelvado::CAviReader backwards;
    ASSERT_TRUE(backwards.Open(clip.c_str()));
    std::vector<std::int32_t> order = Range(count);
    std::reverse(order.begin(), order.end());
    auto reversed = ReadFrames(backwards, order);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, frames);
    EXPECT_EQ(ReadEachFrameAlone(clip, count), frames);

    // The colour values of rectangles of each frame through the video file:
    // those the converter reads from the frame's BMP file, bit for bit, at odd
    // positions and partly outside the frame too.
    std::unique_ptr<platform::VideoFile> video = platform::VideoFile::Open(clip.c_str());
    ASSERT_TRUE(video);
    ASSERT_TRUE(video->IsAvi());
    const FrameRect rects[] = {
        {0, 0, 80, 50},
        {17, 13, 80, 50},
        {c.width - 41, c.height - 23, 80, 50},
        {-9, -5, 80, 50},
        {c.width / 2 + 1, 1, 3, c.height - 2},
        {c.width - 1, c.height - 1, 1, 1},
    };
    for (std::int32_t i : {2, 0, 4}) {
        const std::unique_ptr<platform::Bitmap> bmp = BmpOf(*frames[i]);
        for (const FrameRect& r : rects) {
            SCOPED_TRACE(testing::Message() << "frame " << i << " at " << r.x << "," << r.y << " "
                                            << r.width << "x" << r.height);
            std::vector<platform::ColourValue> got(static_cast<std::size_t>(r.width) * r.height);
            std::int32_t w = 0, h = 0;
            ASSERT_EQ(video->GetColours(i, r.x, r.y, r.width, r.height, got, &w, &h),
                      platform::VideoFile::Result::kFrame);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            EXPECT_EQ(got, ColoursOf(*bmp, r));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AviReader, ClipTable, testing::ValuesIn(TableCases()),
                         [](const auto& info) { return info.param.name; });

// ---- Random access ----

struct AccessCase {
    const char* name;
    const char* options;
};

void PrintTo(const AccessCase& c, std::ostream* out) {
    *out << c.name;
}

class RandomAccess : public testing::TestWithParam<AccessCase> {};

// A key frame every 25 frames, B-frames, and for MPEG-4 and one H.264 clip
// open groups of pictures, whose first frames in display order come after
// their key frame in the file.
TEST_P(RandomAccess, AnyOrderOfReadsGivesTheSequentialFrames) {
    const AccessCase& c = GetParam();
    const fs::path clip =
        FfmpegClip(std::string(c.name) + "_60.avi", TestPattern(64, 48, 60) + " " + c.options);
    ASSERT_FALSE(clip.empty());
    const auto sequential = ReadEveryFrame(clip);
    ASSERT_EQ(sequential.size(), 60u);
    for (std::size_t i = 0; i < sequential.size(); ++i) ASSERT_TRUE(sequential[i]) << i;
    EXPECT_EQ(ReadEachFrameAlone(clip, 60), sequential);
    // Around the key frame of chunk 25, backward steps, the last frame, repeats.
    const std::vector<std::vector<std::int32_t>> orders = {
        {10, 11, 12},
        {40, 10, 11, 12},
        {26, 25, 24, 27, 59, 0, 49, 50, 51, 50, 50, 1},
    };
    for (const auto& order : orders) {
        kelvado::CAviReader reader;
        ASSERT_TRUE(reader.Open(clip.c_str()));
        const auto frames = ReadFrames(reader, order);
        for (std::size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(frames[k], sequential[order[k]]) << "frame " << order[k];
    }
}

INSTANTIATE_TEST_SUITE_P(
    AviReader, RandomAccess,
    testing::Values(AccessCase{"mjpeg", "-c:v mjpeg -q:v 3"},
                    AccessCase{"mpeg4_bframes", "-c:v mpeg4 -bf 2 -g 25 -q:v 4"},
                    AccessCase{"h264", "-c:v libx264 -g 25 -bf 2 -pix_fmt yuv420p"},
                    AccessCase{"h264_pyramid_open_gop",
                               "-c:v libx264 -g 25 -bf 3 -x264opts b-pyramid=normal:open-gop=1"},
                    AccessCase{"mpeg2_open_gop", "-c:v mpeg2video -g 25 -bf 2 -q:v 4"}),
    [](const auto& info) { return std::string(info.param.name); });

// A clip remuxed from MP4 (the command users type to make an AVI) keeps the
// B-frames' display order; the AVI stores one picture every second chunk
// number, so each picture shows twice, as a dropped frame repeats the one before.
TEST(AviReader, AClipRemuxedFromMp4RepeatsEachPictureOverTheGap) {
    const fs::path mp4 = FfmpegClip(
        "remux_source.mp4", TestPattern(64, 48, 20) + " -c:v libx264 -bf 3 -pix_fmt yuv420p");
    ASSERT_FALSE(mp4.empty());
    const fs::path clip = FfmpegClip("remuxed.avi", "-i '" + mp4.string() + "' -c copy");
    ASSERT_FALSE(clip.empty());
    const auto reference = testing_support::FfmpegFrames(mp4, 64, 48);
    ASSERT_EQ(reference.size(), 20u);
    // The muxer ends the stream with an empty chunk too: the last picture's
    // second frame, which the index lists but FFmpeg's demuxer never returns.
    const auto frames = ReadEveryFrame(clip);
    ASSERT_EQ(frames.size(), 40u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_TRUE(frames[i]) << i;
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(frames[i]->data());
        EXPECT_EQ(ToTopDownBgr(*header, frames[i]->data() + header->biSize), reference[i / 2])
            << "frame " << i;
    }
}

TEST(AviReader, AFrameStaysUnchangedWhileTheReaderDecodesAhead) {
    const fs::path clip = FfmpegClip("mpeg4_bframes_60.avi",
                                     TestPattern(64, 48, 60) + " -c:v mpeg4 -bf 2 -g 25 -q:v 4");
    ASSERT_FALSE(clip.empty());
    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(clip.c_str()));
    for (std::int32_t i : {0, 1, 2, 30}) {
        const std::uint8_t* pixels = nullptr;
        const BITMAPINFOHEADER* header = nullptr;
        ASSERT_TRUE(reader.GetFrame(i, &pixels, &header));
        const Frame copy = PackedCopy(header, pixels);
        // Time for the next frame's decode to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(PackedCopy(header, pixels), copy) << "frame " << i;
    }
}

// ---- Damaged clips ----

constexpr int kDamagedFrames = 24;

struct DamagedCodec {
    const char* name;
    const char* options;
    std::int32_t keyInterval;  // chunks between key frames
};

const DamagedCodec kDamagedCodecs[] = {
    {"raw", "-c:v rawvideo -pix_fmt bgr24", 1},
    {"mjpeg", "-c:v mjpeg -q:v 3", 1},
    {"mpeg4", "-c:v mpeg4 -bf 2 -g 8 -q:v 4", 0},  // 0: key chunks as the index lists them
    {"h264", "-c:v libx264 -bf 2 -g 8 -pix_fmt yuv420p", 0},
};

enum class Damage {
    kCutAtAQuarter,
    kCutInHalf,
    kCutAtThreeQuarters,
    kCutInsideAChunk,  // chunk 12's data ends halfway
    kLengthBeyondTheChunks,
    kLengthOf2To31Minus1,
    kRejectedChunk,  // chunk 10 holds what no decoder takes; for raw video, too few bytes
    // The index claims 0x7FFFFFF0 bytes for chunk 10 (more than FFmpeg's index
    // takes): its own header still says what it holds, so every frame reads.
    kHugeIndexEntry,
    // The same, and the chunk's header is lost (JUNK in its place): the
    // frame cannot be read, and later frames keep their numbers.
    kHugeIndexEntryChunkLost,
};

// Whether every frame of the damaged clip reads, as the intact one's.
bool EveryFrameReads(Damage damage) {
    return damage == Damage::kHugeIndexEntry;
}

struct DamageCase {
    const DamagedCodec* codec;
    Damage damage;
    std::string name;
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

// Chunk 10, and 12 for the cut inside a chunk.
constexpr std::size_t kRejectedChunk = 10;
constexpr std::size_t kCutChunk = 12;

std::vector<DamageCase> DamageCases() {
    const std::pair<Damage, const char*> damages[] = {
        {Damage::kCutAtAQuarter, "cut_at_a_quarter"},
        {Damage::kCutInHalf, "cut_in_half"},
        {Damage::kCutAtThreeQuarters, "cut_at_three_quarters"},
        {Damage::kCutInsideAChunk, "cut_inside_a_chunk"},
        {Damage::kLengthBeyondTheChunks, "length_beyond_the_chunks"},
        {Damage::kLengthOf2To31Minus1, "length_of_2_to_31_minus_1"},
        {Damage::kRejectedChunk, "rejected_chunk"},
        {Damage::kHugeIndexEntry, "huge_index_entry"},
        {Damage::kHugeIndexEntryChunkLost, "huge_index_entry_chunk_lost"},
    };
    std::vector<DamageCase> cases;
    for (const DamagedCodec& codec : kDamagedCodecs)
        for (const auto& [damage, name] : damages)
            cases.push_back({&codec, damage, std::string(codec.name) + "_" + name});
    return cases;
}

// The damaged copy of `bytes`, and the offset from which the file holds none
// of the intact one's data (its size when nothing is cut).
std::vector<std::uint8_t> Damaged(std::vector<std::uint8_t> bytes, Damage damage, bool raw,
                                  std::size_t* dataEnd) {
    const testing_support::AviLayout layout = testing_support::ReadAviLayout(bytes);
    const auto claim = [&](std::uint32_t frames) {
        testing_support::PutLe32(&bytes, layout.mainFrames, frames);
        testing_support::PutLe32(&bytes, layout.streamLength, frames);
    };
    std::size_t cut = bytes.size();
    switch (damage) {
        case Damage::kCutAtAQuarter:
            cut = bytes.size() / 4;
            break;
        case Damage::kCutInHalf:
            cut = bytes.size() / 2;
            break;
        case Damage::kCutAtThreeQuarters:
            cut = bytes.size() * 3 / 4;
            break;
        case Damage::kCutInsideAChunk:
            cut = layout.chunks[kCutChunk].header + 8 + layout.chunks[kCutChunk].size / 2;
            break;
        case Damage::kLengthBeyondTheChunks:
            claim(kDamagedFrames + 10);
            break;
        case Damage::kLengthOf2To31Minus1:
            claim(0x7FFFFFFF);
            break;
        case Damage::kRejectedChunk: {
            const auto& chunk = layout.chunks[kRejectedChunk];
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(chunk.header + 8), chunk.size,
                        std::uint8_t{0xFF});
            // Raw rows have no form to break: the index gives the chunk two bytes too few.
            if (raw)
                testing_support::PutLe32(&bytes, layout.index + 8 + 16 * kRejectedChunk + 12,
                                         chunk.size - 2);
            break;
        }
        case Damage::kHugeIndexEntry:
        case Damage::kHugeIndexEntryChunkLost:
            testing_support::ClaimIndexSize(&bytes, kRejectedChunk, 0x7FFFFFF0,
                                            damage == Damage::kHugeIndexEntryChunkLost);
            break;
    }
    bytes.resize(cut);
    *dataEnd = cut;
    return bytes;
}

class DamagedClip : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedClip, EveryFrameReadEqualsTheRealOneAndNoneIsMadeUp) {
    const DamageCase& c = GetParam();
    const fs::path intact =
        FfmpegClip(std::string("damaged_") + c.codec->name + ".avi",
                   TestPattern(98, 62, kDamagedFrames) + " " + c.codec->options);
    ASSERT_FALSE(intact.empty());
    const auto real = ReadEveryFrame(intact);
    ASSERT_EQ(real.size(), static_cast<std::size_t>(kDamagedFrames));
    const std::vector<std::uint8_t> bytes = testing_support::ReadBytes(intact);
    const testing_support::AviLayout layout = testing_support::ReadAviLayout(bytes);
    ASSERT_EQ(layout.chunks.size(), static_cast<std::size_t>(kDamagedFrames));
    std::size_t dataEnd = 0;
    const fs::path clip = ClipFolder() / (c.name + "." + std::to_string(getpid()) + ".avi");
    ASSERT_TRUE(testing_support::WriteBytes(
        clip, Damaged(bytes, c.damage, std::string(c.codec->name) == "raw", &dataEnd)));

    kelvado::CAviReader reader;
    if (!reader.Open(clip.c_str())) {
        // Cut inside its headers: nothing to read.
        EXPECT_LT(dataEnd, layout.chunks[0].header);
        fs::remove(clip);
        return;
    }
    std::int32_t width = 0, height = 0, count = 0;
    ASSERT_TRUE(reader.GetInfo(&width, &height, &count));
    // Beyond the chunks, a few frames are enough to see that none comes.
    const std::int32_t asked = std::min(count, kDamagedFrames + 10);
    const auto frames = ReadFrames(reader, Range(asked));
    reader.Close();

    std::optional<std::int32_t> firstMissing;
    for (std::int32_t i = 0; i < asked; ++i) {
        SCOPED_TRACE(i);
        if (!frames[i]) {
            if (!firstMissing) firstMissing = i;
            continue;
        }
        // A frame that is read is the real one, and its chunk is whole in the file.
        ASSERT_LT(i, kDamagedFrames) << "a frame past the chunks";
        EXPECT_EQ(frames[i], real[i]) << "a frame unlike the real one";
        EXPECT_LE(layout.chunks[i].header + 8 + layout.chunks[i].size, dataEnd);
    }
    if (EveryFrameReads(c.damage)) {
        EXPECT_FALSE(firstMissing) << "frame " << *firstMissing << " failed";
        firstMissing = kDamagedFrames;
    }
    ASSERT_TRUE(firstMissing) << "no frame failed";
    // What is lost is lost from a cut or damaged chunk on; with inter-frame
    // codecs the frames of the group of pictures it belongs to may go too.
    std::size_t lostChunk = kDamagedFrames;
    for (std::size_t k = 0; k < layout.chunks.size(); ++k)
        if (layout.chunks[k].header + 8 + layout.chunks[k].size > dataEnd) {
            lostChunk = k;
            break;
        }
    if (c.damage == Damage::kRejectedChunk || c.damage == Damage::kHugeIndexEntryChunkLost)
        lostChunk = kRejectedChunk;
    const std::int32_t group = c.codec->keyInterval == 1 ? 1 : 8;
    EXPECT_GE(*firstMissing, static_cast<std::int32_t>(lostChunk) / group * group - 1);
    EXPECT_LE(*firstMissing, static_cast<std::int32_t>(lostChunk));
    if (c.damage == Damage::kRejectedChunk || c.damage == Damage::kHugeIndexEntryChunkLost) {
        // Later groups of pictures read again.
        for (std::int32_t i = 19; i < kDamagedFrames; ++i)
            EXPECT_EQ(frames[i], real[i]) << "frame " << i;
    }

    // Each frame alone gives the same answer.
    EXPECT_EQ(ReadEachFrameAlone(clip, std::min(asked, kDamagedFrames + 1)),
              std::vector<std::optional<Frame>>(
                  frames.begin(), frames.begin() + std::min(asked, kDamagedFrames + 1)));

    // The extraction run: frame files up to the first frame that cannot be
    // read, each the real one's; none from it on.
    const fs::path out = ClipFolder() / (c.name + "." + std::to_string(getpid()) + ".frames");
    fs::create_directories(out);
    const std::string prefix = (out / "f").string();
    kelvado::CAviReader run;
    ASSERT_TRUE(run.Open(clip.c_str()));
    std::int32_t stopped = count;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* pixels = nullptr;
        const BITMAPINFOHEADER* header = nullptr;
        if (!run.GetFrame(i, &pixels, &header)) {
            stopped = i;
            break;
        }
        ASSERT_TRUE(kelvado::WriteFrameBmp(prefix, pixels, header, i));
    }
    run.Close();
    EXPECT_EQ(stopped, *firstMissing);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, static_cast<std::size_t>(*firstMissing));
    for (std::int32_t i = 0; i < *firstMissing; ++i) {
        const auto file = testing_support::ReadBytes(kelvado::FrameFileName(prefix, i));
        ASSERT_GE(file.size(), 14u);
        EXPECT_TRUE(std::equal(file.begin() + 14, file.end(), real[i]->begin(), real[i]->end()))
            << "file of frame " << i;
    }
    fs::remove_all(out);
    fs::remove(clip);
}

INSTANTIATE_TEST_SUITE_P(AviReader, DamagedClip, testing::ValuesIn(DamageCases()),
                         [](const auto& info) { return info.param.name; });

// ---- A clip whose frame size changes ----

// Two MJPEG clips of 640 x 480 and 320 x 240 joined by ffmpeg's concat demuxer
// (-c copy): each frame of the joined clip is the picture of its part, however
// it is reached. A decoder whose first picture is much lower than the header
// states takes it for one field of an interlaced frame, and so would a reader
// that starts in the second part.
TEST(AviReader, AClipJoinedFromTwoFrameSizesGivesEachPartsPictures) {
    const fs::path first =
        FfmpegClip("join_640.avi", TestPattern(640, 480, 8) + " -c:v mjpeg -q:v 3");
    const fs::path second =
        FfmpegClip("join_320.avi", TestPattern(320, 240, 8) + " -c:v mjpeg -q:v 3");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const fs::path list = ClipFolder() / ("join." + std::to_string(getpid()) + ".txt");
    ASSERT_TRUE(testing_support::WriteBytes(list, [&] {
        const std::string text = "file '" + first.string() + "'\nfile '" + second.string() + "'\n";
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }()));
    const fs::path clip =
        FfmpegClip("joined.avi", "-f concat -safe 0 -i '" + list.string() + "' -c copy");
    fs::remove(list);
    ASSERT_FALSE(clip.empty());
    std::vector<std::optional<Frame>> parts = ReadEveryFrame(first);
    const std::vector<std::optional<Frame>> rest = ReadEveryFrame(second);
    parts.insert(parts.end(), rest.begin(), rest.end());
    ASSERT_EQ(parts.size(), 16u);

    EXPECT_EQ(ReadEveryFrame(clip), parts);
    EXPECT_EQ(ReadEachFrameAlone(clip, 16), parts);
    const std::vector<std::vector<std::int32_t>> orders = {
        {8, 9, 10, 11, 12, 13, 14, 15}, {15, 0, 9, 1, 12, 7}, {12, 11, 10, 9, 8, 7}};
    for (const auto& order : orders) {
        kelvado::CAviReader reader;
        ASSERT_TRUE(reader.Open(clip.c_str()));
        const auto frames = ReadFrames(reader, order);
        for (std::size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(frames[k], parts[order[k]]) << "frame " << order[k];
    }
    // The video file reads the windows of the second part from its first frame.
    std::unique_ptr<platform::VideoFile> video =
        platform::VideoFile::Open(clip.c_str(), nullptr, 1);
    ASSERT_TRUE(video);
    std::vector<platform::ColourValue> colours(80 * 50);
    std::int32_t w = 0, h = 0;
    ASSERT_EQ(video->GetColours(9, 0, 0, 80, 50, colours, &w, &h),
              platform::VideoFile::Result::kFrame);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(colours, ColoursOf(*BmpOf(*parts[9]), {0, 0, 80, 50}));
}

// ---- A header that claims a frame size of 65535 x 65535 ----

class HugeFrameSize : public testing::TestWithParam<AccessCase> {};

// The decoder refuses the size: the pictures tell their own, as ffmpeg finds
// them.
TEST_P(HugeFrameSize, ThePicturesAreReadInTheirOwnSize) {
    const AccessCase& c = GetParam();
    const fs::path intact = FfmpegClip(std::string("size_") + c.name + ".avi",
                                       TestPattern(64, 48, 6) + " " + c.options);
    ASSERT_FALSE(intact.empty());
    const auto real = ReadEveryFrame(intact);
    ASSERT_EQ(real.size(), 6u);
    std::vector<std::uint8_t> bytes = testing_support::ReadBytes(intact);
    const std::size_t at = testing_support::ReadAviLayout(bytes).frameSize;
    testing_support::PutLe32(&bytes, at, 65535);
    testing_support::PutLe32(&bytes, at + 4, 65535);
    const fs::path clip = ClipFolder() / (std::string("size_65535_") + c.name + ".avi");
    ASSERT_TRUE(testing_support::WriteBytes(clip, bytes));
    EXPECT_EQ(ReadEveryFrame(clip), real);
    std::unique_ptr<platform::VideoFile> video = platform::VideoFile::Open(clip.c_str());
    ASSERT_TRUE(video);
    const BITMAPINFOHEADER* header = nullptr;
    ASSERT_EQ(video->GetFrame(3, &header), platform::VideoFile::Result::kFrame);
    EXPECT_EQ(PackedCopy(header, reinterpret_cast<const std::uint8_t*>(header) + header->biSize),
              real[3]);
    fs::remove(clip);
}

INSTANTIATE_TEST_SUITE_P(AviReader, HugeFrameSize,
                         testing::Values(AccessCase{"mjpeg", "-c:v mjpeg -q:v 3"},
                                         AccessCase{"h264",
                                                    "-c:v libx264 -g 3 -bf 2 -pix_fmt yuv420p"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A stream that starts late ----

class LateStart : public testing::TestWithParam<AccessCase> {};

// A stream header's dwStart of 5: its frames are numbered on its time, 5 to
// 5 + length - 1, each the picture of the same clip starting at 0; frames 0 to
// 4 are none of the stream's.
TEST_P(LateStart, FramesAreNumberedOnTheStreamsTime) {
    const AccessCase& c = GetParam();
    const fs::path intact = FfmpegClip(std::string("start0_") + c.name + ".avi",
                                       TestPattern(64, 48, 12) + " " + c.options);
    ASSERT_FALSE(intact.empty());
    const auto real = ReadEveryFrame(intact);
    ASSERT_EQ(real.size(), 12u);
    std::vector<std::uint8_t> bytes = testing_support::ReadBytes(intact);
    testing_support::PutLe32(&bytes, testing_support::ReadAviLayout(bytes).streamStart, 5);
    const fs::path clip = ClipFolder() / (std::string("start5_") + c.name + ".avi");
    ASSERT_TRUE(testing_support::WriteBytes(clip, bytes));

    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(clip.c_str()));
    std::int32_t width = 0, height = 0, count = 0, first = -1;
    ASSERT_TRUE(reader.GetInfo(&width, &height, &count));
    ASSERT_TRUE(reader.GetFirstFrame(&first));
    EXPECT_EQ(first, 5);
    EXPECT_EQ(count, 12);
    // In turn from 0, backwards, and each frame alone.
    std::vector<std::int32_t> order = Range(20);
    auto frames = ReadFrames(reader, order);
    std::reverse(order.begin(), order.end());
    auto backwards = ReadFrames(reader, order);
    std::reverse(backwards.begin(), backwards.end());
    for (std::int32_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const std::optional<Frame> expected = i >= 5 && i < 17 ? real[i - 5] : std::nullopt;
        EXPECT_EQ(frames[i], expected);
        EXPECT_EQ(backwards[i], expected);
        if (i >= 4 && i <= 6) {
            kelvado::CAviReader alone;
            ASSERT_TRUE(alone.Open(clip.c_str()));
            EXPECT_EQ(ReadFrames(alone, {i})[0], expected);
        }
    }

    std::unique_ptr<platform::VideoFile> video = platform::VideoFile::Open(clip.c_str());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->FirstFrame(), 5);
    ASSERT_TRUE(video->FrameCount());
    EXPECT_EQ(*video->FrameCount(), 12);
    const BITMAPINFOHEADER* header = nullptr;
    EXPECT_EQ(video->GetFrame(4, &header), platform::VideoFile::Result::kEnd);
    EXPECT_EQ(video->GetFrame(17, &header), platform::VideoFile::Result::kEnd);
    ASSERT_EQ(video->GetFrame(16, &header), platform::VideoFile::Result::kFrame);
    EXPECT_EQ(PackedCopy(header, reinterpret_cast<const std::uint8_t*>(header) + header->biSize),
              real[11]);
    fs::remove(clip);
}

INSTANTIATE_TEST_SUITE_P(AviReader, LateStart,
                         testing::Values(AccessCase{"raw", "-c:v rawvideo -pix_fmt bgr24"},
                                         AccessCase{"mjpeg", "-c:v mjpeg -q:v 3"},
                                         AccessCase{"h264",
                                                    "-c:v libx264 -g 6 -bf 2 -pix_fmt yuv420p"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Damage the decoder conceals, on frame threads ----

class ConcealedDamage : public testing::TestWithParam<AccessCase> {};

// 40 bytes flipped in the middle of an 854 x 480 clip with B-frames: the
// decoder conceals the damage, and its frame threads conceal it differently
// from run to run. The frames that depend on it cannot be read; every other
// frame is the intact clip's, in every run and in any order of reading.
TEST_P(ConcealedDamage, FramesAreTheSameInEveryRunAndOrder) {
    const AccessCase& c = GetParam();
    constexpr std::int32_t kFrames = 60;
    const fs::path intact = FfmpegClip(std::string("conceal_") + c.name + ".avi",
                                       TestPattern(854, 480, kFrames) + " " + c.options);
    ASSERT_FALSE(intact.empty());
    const auto real = ReadEveryFrame(intact);
    ASSERT_EQ(real.size(), static_cast<std::size_t>(kFrames));
    std::vector<std::uint8_t> bytes = testing_support::ReadBytes(intact);
    testing_support::FlipMiddle(&bytes, 40);
    const fs::path clip =
        ClipFolder() / (std::string("conceal_") + c.name + "." + std::to_string(getpid()) + ".avi");
    ASSERT_TRUE(testing_support::WriteBytes(clip, bytes));

    const auto frames = ReadEveryFrame(clip);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    std::int32_t failed = 0;
    for (std::int32_t i = 0; i < kFrames; ++i) {
        if (!frames[i]) {
            ++failed;
            continue;
        }
        EXPECT_EQ(frames[i], real[i]) << "frame " << i << " is no frame of the clip";
    }
    EXPECT_GT(failed, 0) << "the damage went unseen";
    for (int run = 0; run < 8; ++run) EXPECT_EQ(ReadEveryFrame(clip), frames) << "run " << run;

    // From the middle on, backwards over the damage, and in random orders.
    for (const auto& wide : testing_support::ReadingOrders(
             kFrames, 16, static_cast<unsigned>(testing::UnitTest::GetInstance()->random_seed()))) {
        const std::vector<std::int32_t> order(wide.begin(), wide.end());
        kelvado::CAviReader reader;
        ASSERT_TRUE(reader.Open(clip.c_str()));
        const auto read = ReadFrames(reader, order);
        for (std::size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(read[k], frames[order[k]]) << "frame " << order[k] << ", read " << k;
    }
    // The command line's decoder, on threads of its own choosing.
    std::unique_ptr<platform::VideoFile> video = platform::VideoFile::Open(clip.c_str());
    ASSERT_TRUE(video);
    for (std::int32_t i = kFrames / 3; i < kFrames; ++i) {
        const BITMAPINFOHEADER* header = nullptr;
        const bool read = video->GetFrame(i, &header) == platform::VideoFile::Result::kFrame;
        EXPECT_EQ(read
                      ? std::optional(PackedCopy(
                            header, reinterpret_cast<const std::uint8_t*>(header) + header->biSize))
                      : std::nullopt,
                  frames[i])
            << "frame " << i;
    }
    fs::remove(clip);
}

INSTANTIATE_TEST_SUITE_P(AviReader, ConcealedDamage,
                         testing::Values(AccessCase{"mpeg4", "-c:v mpeg4 -bf 2 -q:v 4"},
                                         AccessCase{"h264",
                                                    "-c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Bounds and calling order ----

fs::path SmallRawClip() {
    return FfmpegClip("raw_5.avi", TestPattern(64, 48, 5) + " -c:v rawvideo -pix_fmt bgr24");
}

TEST(AviReader, FramesOutsideTheStreamFailWithoutCallingTheDecoder) {
    const fs::path clip = SmallRawClip();
    ASSERT_FALSE(clip.empty());
    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(clip.c_str()));
    const std::uint8_t* pixels = nullptr;
    const BITMAPINFOHEADER* header = nullptr;
    const std::uint64_t calls = platform::testing::GetFrameCalls();
    for (std::int32_t i : {5, 6, INT_MAX, -1, INT_MIN})
        EXPECT_FALSE(reader.GetFrame(i, &pixels, &header)) << i;
    EXPECT_EQ(platform::testing::GetFrameCalls(), calls);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_TRUE(reader.GetFrame(4, &pixels, &header));
    EXPECT_EQ(platform::testing::GetFrameCalls(), calls + 1);
    EXPECT_TRUE(reader.Close());
}

TEST(AviReader, NothingWorksBeforeOpenAndCloseEndsTheUse) {
    kelvado::CAviReader reader;
    std::int32_t width = -7, height = -7, count = -7;
    EXPECT_FALSE(reader.GetInfo(&width, &height, &count));
    EXPECT_EQ(width, -7);
    EXPECT_EQ(height, -7);
    EXPECT_EQ(count, -7);
    const std::uint8_t* pixels = nullptr;
    const BITMAPINFOHEADER* header = nullptr;
    EXPECT_FALSE(reader.GetFrame(0, &pixels, &header));
    EXPECT_FALSE(reader.Close());

    const fs::path clip = SmallRawClip();
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(reader.Open(clip.c_str()));
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.GetInfo(&width, &height, &count));
    EXPECT_FALSE(reader.GetFrame(0, &pixels, &header));
}

TEST(AviReader, AClipWithNoFramesOpensAndReportsZero) {
    samples::AviVideo video;
    video.width = 8;
    video.height = 8;
    const fs::path path = ClipFolder() / "empty.avi";
    ASSERT_TRUE(samples::WriteAvi(path.string(), video));
    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    std::int32_t width = 0, height = 0, count = -1;
    ASSERT_TRUE(reader.GetInfo(&width, &height, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(width, 8);
    const std::uint8_t* pixels = nullptr;
    const BITMAPINFOHEADER* header = nullptr;
    EXPECT_FALSE(reader.GetFrame(0, &pixels, &header));
    EXPECT_TRUE(reader.Close());
}

// ---- Files that do not open ----

struct OpenFailure {
    const char* name;
    // Makes the file and returns its path; an empty name stands for the path "".
    fs::path (*make)();
};

fs::path Written(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = ClipFolder() / name;
    return samples::WriteFileBytes(path.string(), bytes) ? path : fs::path{};
}

std::vector<std::uint8_t> SmallUncompressed(const std::string& fourCc) {
    samples::AviVideo video;
    video.width = 8;
    video.height = 8;
    video.fourCc = fourCc;
    video.frames.assign(3, std::vector<std::uint8_t>(8 * 8 * 3, 0x55));
    return samples::MakeAvi(video);
}

const OpenFailure kOpenFailures[] = {
    {"missing", [] { return ClipFolder() / "no such file.avi"; }},
    {"empty_path", [] { return fs::path{}; }},
    {"text",
     [] {
         return Written("text.avi", {'h', 'e', 'l', 'l', 'o', '\n'});
     }},
    {"mp4_renamed",
     [] {
         const fs::path mp4 = FfmpegClip("clip.mp4", TestPattern(64, 48, 5) + " -c:v mpeg4");
         const fs::path renamed = ClipFolder() / "mp4_renamed.avi";
         if (!mp4.empty()) fs::copy_file(mp4, renamed, fs::copy_options::overwrite_existing);
         return renamed;
     }},
    {"wav",
     [] {
         const fs::path wav = ClipFolder() / "sound.avi";
         const std::string command =
             "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
             "anullsrc=r=8000:cl=mono -t 0.1 -f wav '" +
             wav.string() + "'";
         return std::system(command.c_str()) == 0 ? wav : fs::path{};
     }},
    {"audio_only", [] { return Written("audio_only.avi", samples::MakeAudioOnlyAvi(8000, 4000)); }},
    {"truncated_header",
     [] {
         std::vector<std::uint8_t> bytes = SmallUncompressed("DIB ");
         bytes.resize(100);  // inside the stream header list
         return Written("truncated.avi", bytes);
     }},
    {"unknown_codec", [] { return Written("unknown_codec.avi", SmallUncompressed("QQQQ")); }},
    // Neither waits: a FIFO without a writer would block an open for reading.
    {"fifo",
     [] {
         const fs::path fifo = ClipFolder() / ("fifo." + std::to_string(getpid()) + ".avi");
         fs::remove(fifo);
         return ::mkfifo(fifo.c_str(), 0600) == 0 ? fifo : fs::path{};
     }},
    {"device", [] { return fs::path("/dev/zero"); }},
};

void PrintTo(const OpenFailure& c, std::ostream* out) {
    *out << c.name;
}

class OpenFails : public testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFails, OpenReturnsFalse) {
    const fs::path path = GetParam().make();
    const std::string name = GetParam().name;
    if (name != "empty_path" && name != "missing") {
        ASSERT_TRUE(fs::exists(path)) << "the test could not make its file";
    }
    kelvado::CAviReader reader;
    EXPECT_FALSE(reader.Open(path.c_str()));
    std::int32_t width = 0, height = 0, count = 0;
    EXPECT_FALSE(reader.GetInfo(&width, &height, &count));
    EXPECT_FALSE(reader.Close());
    if (name == "fifo") fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(AviReader, OpenFails, testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
