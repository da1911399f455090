// The AVI reader over clips the tests make: uncompressed ones from our own AVI
// writer for exact pixels, and ffmpeg-encoded ones checked against ffmpeg's own
// decode of the same file.
#include "extractor/avireader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/avifile.h"
#include "samples/aviwriter.h"
#include "samples/writefile.h"

namespace {

namespace fs = std::filesystem;
using platform::BITMAPINFOHEADER;

fs::path ClipDir() {
    const fs::path dir = fs::path(TEST_BINARY_DIR) / "avireader_clips";
    fs::create_directories(dir);
    return dir;
}

// Makes `name` once with the ffmpeg command (tests run as separate processes,
// possibly at once, so each writes a private file and renames it into place).
fs::path FfmpegClip(const std::string& name, const std::string& arguments) {
    const fs::path path = ClipDir() / name;
    if (fs::exists(path)) return path;
    const fs::path part = ClipDir() / (name + "." + std::to_string(getpid()) + ".part");
    const std::string command = "ffmpeg -nostdin -loglevel error -y " + arguments + " -f " +
                                (path.extension() == ".mp4" ? "mp4" : "avi") + " '" +
                                part.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    fs::rename(part, path);
    return path;
}

// Moving test pictures from ffmpeg's generator.
std::string TestSource(int frames) {
    return "-f lavfi -i testsrc2=size=64x48:rate=25 -frames:v " + std::to_string(frames);
}

bool HasEncoder(const std::string& encoder) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -encoders 2>/dev/null | grep -q ' " + encoder + " '";
    return std::system(command.c_str()) == 0;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffmpeg's own decode of every frame to top-down BGR24.
std::vector<std::vector<std::uint8_t>> FfmpegFrames(const fs::path& clip, int width, int height) {
    const fs::path raw =
        ClipDir() / (clip.filename().string() + "." + std::to_string(getpid()) + ".raw");
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + clip.string() +
                                "' -f rawvideo -pix_fmt bgr24 '" + raw.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    const std::vector<std::uint8_t> bytes = ReadBytes(raw);
    fs::remove(raw);
    const std::size_t frameSize = static_cast<std::size_t>(width) * height * 3;
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
        frames.emplace_back(bytes.begin() + at, bytes.begin() + at + frameSize);
    return frames;
}

// A packed frame as top-down BGR24 without row padding, colour table applied.
std::vector<std::uint8_t> ToTopDownBgr(const BITMAPINFOHEADER& header, const std::uint8_t* pixels) {
    const int width = header.biWidth;
    const int height = header.biHeight;
    const std::uint8_t* table = pixels;
    const std::uint8_t* rows = header.biBitCount == 8 ? pixels + header.biClrUsed * 4 : pixels;
    const int rowSize = static_cast<int>(platform::BmpRowSize(width, header.biBitCount));
    std::vector<std::uint8_t> out;
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = rows + y * rowSize;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* bgr = header.biBitCount == 8 ? table + row[x] * 4 : row + x * 3;
            out.insert(out.end(), bgr, bgr + 3);
        }
    }
    return out;
}

// The whole packed frame: header, colour table and rows.
std::vector<std::uint8_t> PackedCopy(const BITMAPINFOHEADER* header, const std::uint8_t* pixels) {
    const std::size_t table = header->biBitCount <= 8 ? header->biClrUsed * 4 : 0;
    const auto* start = reinterpret_cast<const std::uint8_t*>(header);
    return {start, pixels + table + header->biSizeImage};
}

std::vector<std::vector<std::uint8_t>> ReadEveryFrame(kelvado::CAviReader& reader) {
    std::int32_t width = 0, height = 0, count = 0;
    EXPECT_TRUE(reader.GetInfo(&width, &height, &count));
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* pixels = nullptr;
        const BITMAPINFOHEADER* header = nullptr;
        if (!reader.GetFrame(i, &pixels, &header)) {
            ADD_FAILURE() << "frame " << i;
            return frames;
        }
        frames.push_back(PackedCopy(header, pixels));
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
};

class UncompressedClip : public testing::TestWithParam<UncompressedCase> {};

TEST_P(UncompressedClip, FramesComeBackAsWrittenAndADroppedFrameRepeatsThePictureBeforeIt) {
    const UncompressedCase& c = GetParam();
    samples::AviVideo video;
    video.width = c.width;
    video.height = 9;
    video.bitCount = c.bitCount;
    if (c.bitCount == 8)
        for (std::uint32_t i = 0; i < 256; ++i) video.palette.push_back(i * 0x010307u & 0xFFFFFF);
    const std::size_t imageSize = platform::BmpRowSize(c.width, c.bitCount) * video.height;
    for (unsigned i = 0; i < 5; ++i) video.frames.push_back(NoiseRows(imageSize, i));
    video.frames[2].clear();  // dropped
    const fs::path path = ClipDir() / (std::string(c.name) + ".avi");
    ASSERT_TRUE(samples::WriteAvi(path.string(), video));

    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    std::int32_t width = 0, height = 0, count = 0;
    ASSERT_TRUE(reader.GetInfo(&width, &height, &count));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, 9);
    EXPECT_EQ(count, 5);  // the dropped frame counts

    // Out of order, so that the dropped frame is met by a seek and by stepping on.
    for (std::int32_t i : {3, 2, 0, 1, 2, 4}) {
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
            for (std::uint32_t k = 0; k < 256; ++k) {
                const std::uint32_t entry = pixels[k * 4] | pixels[k * 4 + 1] << 8 |
                                            pixels[k * 4 + 2] << 16 | pixels[k * 4 + 3] << 24;
                ASSERT_EQ(entry, video.palette[k]) << "entry " << k;
            }
            rows = pixels + 1024;
        } else {
            EXPECT_EQ(header->biClrUsed, 0u);
        }
        const std::vector<std::uint8_t>& expected = video.frames[i == 2 ? 1 : i];
        // Row padding is not picture data: compare the picture bytes of each row.
        const std::size_t rowSize = platform::BmpRowSize(c.width, c.bitCount);
        const std::size_t used = static_cast<std::size_t>(c.width) * c.bitCount / 8;
        for (std::size_t y = 0; y < 9; ++y)
            ASSERT_TRUE(std::equal(rows + y * rowSize, rows + y * rowSize + used,
                                   expected.begin() + y * rowSize))
                << "row " << y;
    }
    EXPECT_TRUE(reader.Close());
}

INSTANTIATE_TEST_SUITE_P(AviReader, UncompressedClip,
                         testing::Values(UncompressedCase{"bgr24", 24, 13},
                                         UncompressedCase{"pal8", 8, 11}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Every codec against ffmpeg's own decode ----

struct CodecCase {
    const char* name;
    const char* encoder;
    const char* options;
    int bitCount;       // of our packed frames
    int maxDifference;  // per channel, against ffmpeg's BGR24
};

void PrintTo(const CodecCase& c, std::ostream* out) {
    *out << c.name;
}
void PrintTo(const UncompressedCase& c, std::ostream* out) {
    *out << c.name;
}

class CodecClip : public testing::TestWithParam<CodecCase> {};

TEST_P(CodecClip, EveryFrameMatchesFfmpegsDecode) {
    const CodecCase& c = GetParam();
    if (!HasEncoder(c.encoder)) GTEST_SKIP() << "ffmpeg has no " << c.encoder << " encoder";
    const fs::path clip = FfmpegClip(std::string(c.name) + ".avi",
                                     TestSource(30) + " -c:v " + c.encoder + " " + c.options);
    ASSERT_FALSE(clip.empty());
    const auto reference = FfmpegFrames(clip, 64, 48);
    ASSERT_EQ(reference.size(), 30u);

    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(clip.c_str()));
    const auto frames = ReadEveryFrame(reader);
    ASSERT_EQ(frames.size(), reference.size());
    int worst = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(frames[i].data());
        ASSERT_EQ(header->biBitCount, c.bitCount);
        const auto bgr = ToTopDownBgr(*header, frames[i].data() + header->biSize);
        ASSERT_EQ(bgr.size(), reference[i].size());
        for (std::size_t k = 0; k < bgr.size(); ++k)
            worst = std::max(worst, std::abs(bgr[k] - reference[i][k]));
    }
    EXPECT_LE(worst, c.maxDifference);
    EXPECT_TRUE(reader.Close());
}

// RGB and palettised sources must match ffmpeg byte for byte, and so must the
// YUV ones: both convert with libswscale's same-size bicubic path, which gives
// the same bytes for the same input.
INSTANTIATE_TEST_SUITE_P(
    AviReader, CodecClip,
    testing::Values(CodecCase{"raw_bgr24", "rawvideo", "-pix_fmt bgr24", 24, 0},
                    CodecCase{"msvideo1", "msvideo1", "", 24, 0},
                    CodecCase{"cinepak", "cinepak", "", 24, 0},
                    CodecCase{"huffyuv", "huffyuv", "-pix_fmt rgb24", 24, 0},
                    CodecCase{"ffv1_bgr0", "ffv1", "-pix_fmt bgr0", 24, 0},
                    CodecCase{"ffv1_grey", "ffv1", "-pix_fmt gray", 8, 0},
                    CodecCase{"utvideo", "utvideo", "-pix_fmt gbrp", 24, 0},
                    CodecCase{"mjpeg", "mjpeg", "-q:v 3", 24, 0},
                    CodecCase{"mpeg4_bframes", "mpeg4", "-bf 2 -g 25 -q:v 4", 24, 0},
                    CodecCase{"h264", "libx264", "-g 25 -bf 2 -pix_fmt yuv420p", 24, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Random access ----

class RandomAccess : public testing::TestWithParam<CodecCase> {};

TEST_P(RandomAccess, AnyOrderOfReadsGivesTheSequentialFrames) {
    const CodecCase& c = GetParam();
    if (!HasEncoder(c.encoder)) GTEST_SKIP() << "ffmpeg has no " << c.encoder << " encoder";
    // A key frame every 25 frames.
    const fs::path clip = FfmpegClip(std::string(c.name) + "_60.avi",
                                     TestSource(60) + " -c:v " + c.encoder + " " + c.options);
    ASSERT_FALSE(clip.empty());
    std::vector<std::vector<std::uint8_t>> sequential;
    {
        kelvado::CAviReader reader;
        ASSERT_TRUE(reader.Open(clip.c_str()));
        sequential = ReadEveryFrame(reader);
        ASSERT_EQ(sequential.size(), 60u);
    }
    // Frames shown before their key frame (24, 25, 26 around the key frame of
    // chunk 25), backward steps, the last frame and repeats.
    const std::vector<std::vector<std::int32_t>> orders = {
        {10, 11, 12},
        {40, 10, 11, 12},
        {26, 25, 24, 27, 59, 0, 49, 50, 51, 50, 50, 1},
    };
    for (const auto& order : orders) {
        kelvado::CAviReader reader;
        ASSERT_TRUE(reader.Open(clip.c_str()));
        for (std::int32_t i : order) {
            const std::uint8_t* pixels = nullptr;
            const BITMAPINFOHEADER* header = nullptr;
            ASSERT_TRUE(reader.GetFrame(i, &pixels, &header)) << i;
            EXPECT_EQ(PackedCopy(header, pixels), sequential[i]) << "frame " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    AviReader, RandomAccess,
    testing::Values(CodecCase{"mjpeg", "mjpeg", "-q:v 3", 24, 0},
                    CodecCase{"mpeg4_bframes", "mpeg4", "-bf 2 -g 25 -q:v 4", 24, 0},
                    CodecCase{"h264", "libx264", "-g 25 -bf 2 -pix_fmt yuv420p", 24, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AviReader, AFrameStaysUnchangedWhileTheReaderDecodesAhead) {
    const fs::path clip =
        FfmpegClip("mpeg4_bframes_60.avi", TestSource(60) + " -c:v mpeg4 -bf 2 -g 25 -q:v 4");
    ASSERT_FALSE(clip.empty());
    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(clip.c_str()));
    for (std::int32_t i : {0, 1, 2, 30}) {
        const std::uint8_t* pixels = nullptr;
        const BITMAPINFOHEADER* header = nullptr;
        ASSERT_TRUE(reader.GetFrame(i, &pixels, &header));
        const std::vector<std::uint8_t> copy = PackedCopy(header, pixels);
        // Time for the next frame's decode to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(PackedCopy(header, pixels), copy) << "frame " << i;
    }
}

// ---- Bounds and calling order ----

fs::path SmallRawClip() {
    return FfmpegClip("raw_5.avi", TestSource(5) + " -c:v rawvideo -pix_fmt bgr24");
}

TEST(AviReader, FramesOutsideTheStreamFailWithoutCallingTheDecoder) {
    const fs::path clip = SmallRawClip();
    ASSERT_FALSE(clip.empty());
    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(clip.c_str()));
    const std::uint8_t* pixels = nullptr;
    const BITMAPINFOHEADER* header = nullptr;
    const std::uint64_t calls = platform::GetFrameCallCount();
    for (std::int32_t i : {5, 6, INT_MAX, -1, INT_MIN})
        EXPECT_FALSE(reader.GetFrame(i, &pixels, &header)) << i;
    EXPECT_EQ(platform::GetFrameCallCount(), calls);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_TRUE(reader.GetFrame(4, &pixels, &header));
    EXPECT_EQ(platform::GetFrameCallCount(), calls + 1);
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
    const fs::path path = ClipDir() / "empty.avi";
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
    const fs::path path = ClipDir() / name;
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
    {"missing", [] { return ClipDir() / "no such file.avi"; }},
    {"empty_path", [] { return fs::path{}; }},
    {"text",
     [] {
         return Written("text.avi", {'h', 'e', 'l', 'l', 'o', '\n'});
     }},
    {"mp4_renamed",
     [] {
         const fs::path mp4 = FfmpegClip("clip.mp4", TestSource(5) + " -c:v mpeg4");
         const fs::path renamed = ClipDir() / "mp4_renamed.avi";
         if (!mp4.empty()) fs::copy_file(mp4, renamed, fs::copy_options::overwrite_existing);
         return renamed;
     }},
    {"wav",
     [] {
         const fs::path wav = ClipDir() / "sound.avi";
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
}

INSTANTIATE_TEST_SUITE_P(AviReader, OpenFails, testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
