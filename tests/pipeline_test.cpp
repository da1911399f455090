// The command line's pipeline against the road through the programs' cores:
// the extractor's reader and BMP writer write the range as frame files, then
// the converter's core, in a fresh process (expected_ani), converts them in
// list order after the first was clicked and the scroll bars stepped to their
// positions. The pipeline's clip conversion, its extraction and its BMP
// conversion must give the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "extractor/avireader.h"
#include "extractor/bmpwriter.h"
#include "io/filelist.h"
#include "pipeline/clipwindows.h"
#include "pipeline/joberror.h"
#include "pipeline/jobs.h"
#include "samples/aviwriter.h"
#include "samples/bmpbuild.h"
#include "samples/writefile.h"
#include "tests/support/ffmpegclips.h"
#include "tests/support/folderstate.h"
#include "tests/support/smallfs.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
    const fs::path dir = fs::path(TEST_BINARY_DIR) / "pipeline_work";
    fs::create_directories(dir);
    return dir;
}

// A fresh folder of this test process.
fs::path FreshDir(const std::string& name) {
    const fs::path dir = WorkDir() / (name + "." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HasEncoder(const std::string& encoder) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -encoders 2>/dev/null | grep -q ' " + encoder + " '";
    return std::system(command.c_str()) == 0;
}

// A clip of the ffmpeg command's moving test picture, made once.
fs::path FfmpegClip(const std::string& name, const std::string& size, int frames,
                    const std::string& codec) {
    const fs::path path = WorkDir() / name;
    if (fs::exists(path)) return path;
    const fs::path part = WorkDir() / (name + "." + std::to_string(getpid()) + ".part");
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + size +
        ":rate=25 -frames:v " + std::to_string(frames) + " " + codec + " -f avi '" + part.string() +
        "'";
    if (std::system(command.c_str()) != 0) return {};
    fs::rename(part, path);
    return path;
}

// An uncompressed clip from our own AVI writer: 24-bit colour or 8-bit with a
// colour table, every pixel of every frame its own colour.
fs::path OwnClip(const std::string& name, int width, int height, int frames, int bitCount) {
    samples::AviVideo video;
    video.width = width;
    video.height = height;
    video.bitCount = bitCount;
    if (bitCount == 8)
        for (std::uint32_t i = 0; i < 256; ++i) video.palette.push_back(i * 0x010101u ^ i << 16);
    const int rowBytes = (width * bitCount / 8 + 3) / 4 * 4;
    for (int f = 0; f < frames; ++f) {
        std::vector<std::uint8_t> rows(std::size_t(rowBytes) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < rowBytes; ++x)
                rows[std::size_t(y) * rowBytes + x] = std::uint8_t(x * 7 + y * 13 + f * 29);
        video.frames.push_back(std::move(rows));
    }
    const fs::path path = WorkDir() / (name + "." + std::to_string(getpid()) + ".avi");
    if (!samples::WriteAvi(path.string(), video)) return {};
    return path;
}

// The road's first half: the extractor's reader and writer over the range.
void RoadExtract(const fs::path& clip, std::int32_t first, std::int32_t last,
                 const std::string& prefix) {
    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(clip.c_str()));
    for (std::int32_t i = first; i <= last; ++i) {
        const std::uint8_t* pixels = nullptr;
        const platform::BITMAPINFOHEADER* header = nullptr;
        ASSERT_TRUE(reader.GetFrame(i, &pixels, &header)) << i;
        ASSERT_TRUE(kelvado::WriteFrameBmp(prefix, pixels, header, i));
    }
    reader.Close();
}

// The road's second half, in a process of its own.
void RoadConvert(const std::vector<std::string>& files, int col, int row, const fs::path& out) {
    std::string command = std::string("'") + EXPECTED_ANI + "' '" + out.string() + "' " +
                          std::to_string(col) + " " + std::to_string(row);
    // The first file is the one clicked, then the run converts them all.
    command += " '" + files.front() + "'";
    for (const std::string& file : files) command += " '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct RoadCase {
    const char* name;
    fs::path (*clip)();
    pipeline::FrameRange range;
    std::int32_t first;  // the range as the road's user types it
    std::int32_t last;
    int col;
    int row;
};

fs::path Raw320() {
    return OwnClip("raw320", 320, 240, 12, 24);
}
fs::path RawSmall() {
    return OwnClip("raw40x30", 40, 30, 6, 24);
}
fs::path RawOdd() {
    return OwnClip("raw97x62", 97, 62, 8, 24);
}
fs::path RawExact() {
    return OwnClip("raw80x50", 80, 50, 4, 24);
}
fs::path PalettedOdd() {
    return OwnClip("pal61x45", 61, 45, 5, 8);
}
fs::path Mjpeg() {
    return FfmpegClip("mjpeg64x48.avi", "64x48", 10, "-c:v mjpeg -q:v 3");
}
fs::path Mpeg4() {
    return FfmpegClip("mpeg4-320.avi", "320x240", 30, "-c:v mpeg4 -bf 2 -g 12");
}
fs::path H264() {
    return HasEncoder("libx264")
               ? FfmpegClip("h264-176.avi", "176x144", 20, "-c:v libx264 -preset ultrafast")
               : fs::path{};
}
fs::path Ffv1() {
    return FfmpegClip("ffv1-160.avi", "160x96", 8, "-c:v ffv1");
}
// Widths that are no multiple of 16, from the sizes users have.
fs::path MjpegOdd() {
    return FfmpegClip("mjpeg-104x62.avi", "104x62", 6, "-c:v mjpeg -q:v 3");
}
fs::path Mpeg4Odd() {
    return FfmpegClip("mpeg4-426x240.avi", "426x240", 10, "-c:v mpeg4 -bf 1");
}
fs::path H264Wide() {
    return HasEncoder("libx264")
               ? FfmpegClip("h264-854x480.avi", "854x480", 6, "-c:v libx264 -preset ultrafast")
               : fs::path{};
}
fs::path Huffyuv422Small() {
    return FfmpegClip("huffyuv-62x37.avi", "62x37", 5, "-c:v huffyuv -pix_fmt yuv422p");
}
// Clips long enough for their frames to be shared among threads: frames that
// decode alone (intra-only video, uncompressed rows), in several blocks.
fs::path MjpegLong() {
    return FfmpegClip("mjpeg-104x62-long.avi", "104x62", 150, "-c:v mjpeg -q:v 3");
}
fs::path RawLong() {
    return OwnClip("raw97x62long", 97, 62, 100, 24);
}
fs::path HuffyuvLong() {
    return FfmpegClip("huffyuv-98x61-long.avi", "98x61", 90, "-c:v huffyuv -pix_fmt yuv422p");
}

// MjpegLong with the chunk of frame `frame` overwritten with bytes no JPEG
// decoder takes; empty when it cannot be made.
fs::path DamagedMjpegLong(std::size_t frame) {
    const fs::path clip = MjpegLong();
    if (clip.empty()) return {};
    std::vector<std::uint8_t> bytes = testing_support::ReadBytes(clip);
    const testing_support::AviLayout layout = testing_support::ReadAviLayout(bytes);
    if (layout.chunks.size() <= frame) return {};
    const auto& chunk = layout.chunks[frame];
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(chunk.header + 8), chunk.size, 0x5A);
    const fs::path damaged = WorkDir() / ("mjpeg-damaged" + std::to_string(frame) + "." +
                                          std::to_string(getpid()) + ".avi");
    if (!testing_support::WriteBytes(damaged, bytes)) return {};
    return damaged;
}

void PrintTo(const RoadCase& c, std::ostream* os) {
    *os << c.name;
}

class Road : public testing::TestWithParam<RoadCase> {};

TEST_P(Road, PipelineGivesTheRoadsBytes) {
    const RoadCase& c = GetParam();
    const fs::path clip = c.clip();
    if (clip.empty()) GTEST_SKIP() << "the clip cannot be made here";
    const fs::path dir = FreshDir(c.name);
    const std::string roadPrefix = (dir / "road" / "f").string();
    fs::create_directories(dir / "road");
    RoadExtract(clip, c.first, c.last, roadPrefix);
    std::vector<std::string> files;
    for (const std::string& name : platform::ListFiles((dir / "road").string(), "*.bmp"))
        files.push_back((dir / "road" / name).string());
    ASSERT_EQ(files.size(), std::size_t(c.last - c.first + 1));
    RoadConvert(files, c.col, c.row, dir / "road.ani");
    const std::vector<std::uint8_t> road = ReadBytes(dir / "road.ani");
    ASSERT_EQ(road.size(), files.size() * 2048);

    pipeline::ConvertClip(clip.string(), c.range, {c.col, c.row}, (dir / "clip.ani").string());
    EXPECT_TRUE(ReadBytes(dir / "clip.ani") == road) << "clip to animation";

    pipeline::ConvertBmpFiles(pipeline::BmpFilesOf((dir / "road").string()), {c.col, c.row},
                              (dir / "bmps.ani").string());
    EXPECT_TRUE(ReadBytes(dir / "bmps.ani") == road) << "BMP folder to animation";

    fs::create_directories(dir / "ours");
    pipeline::ExtractClip(clip.string(), c.range, (dir / "ours" / "f").string());
    EXPECT_EQ(platform::ListFiles((dir / "ours").string(), "*"),
              platform::ListFiles((dir / "road").string(), "*"));
    for (std::int32_t i = c.first; i <= c.last; ++i) {
        const std::string name = kelvado::FrameFileName("f", i);
        EXPECT_TRUE(ReadBytes(dir / "ours" / name) == ReadBytes(dir / "road" / name)) << name;
    }
    fs::remove_all(dir);
    if (clip.parent_path() == WorkDir() &&
        clip.string().find(std::to_string(getpid())) != std::string::npos)
        fs::remove(clip);
}

const RoadCase kRoadCases[] = {
    {"raw320_whole_at_0_0", Raw320, {}, 0, 11, 0, 0},
    {"raw320_range_scrolled", Raw320, {3, 9}, 3, 9, 37, 64},
    {"raw320_one_frame_at_the_ends", Raw320, {11, 11}, 11, 11, 100, 100},
    {"raw_smaller_than_window_scrolled", RawSmall, {}, 0, 5, 50, 100},
    {"raw_odd_width", RawOdd, {2, std::nullopt}, 2, 7, 100, 1},
    {"raw_exactly_the_window", RawExact, {}, 0, 3, 70, 30},
    {"paletted_odd_smaller", PalettedOdd, {}, 0, 4, 99, 2},
    {"mjpeg_smaller", Mjpeg, {std::nullopt, 6}, 0, 6, 100, 100},
    {"mpeg4_bframes_range", Mpeg4, {7, 25}, 7, 25, 55, 45},
    {"h264_range", H264, {4, 16}, 4, 16, 100, 0},
    {"ffv1", Ffv1, {}, 0, 7, 13, 87},
    {"mjpeg_odd_width_smaller_height", MjpegOdd, {}, 0, 5, 100, 100},
    {"mpeg4_426_wide", Mpeg4Odd, {1, 8}, 1, 8, 100, 100},
    {"h264_854_wide", H264Wide, {}, 0, 5, 50, 50},
    {"huffyuv_422_smaller", Huffyuv422Small, {}, 0, 4, 30, 100},
    {"mjpeg_shared_by_threads", MjpegLong, {5, 140}, 5, 140, 100, 100},
    {"raw_shared_by_threads", RawLong, {}, 0, 99, 40, 60},
    {"huffyuv_shared_by_threads", HuffyuvLong, {1, std::nullopt}, 1, 89, 0, 100},
};
INSTANTIATE_TEST_SUITE_P(Clips, Road, testing::ValuesIn(kRoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The windows of a clip whose frames decode alone, read by several threads,
// against the same frames read in turn: the same windows in frame order, and a
// frame that cannot be read fails where reading in turn fails, with the frames
// before it given. The chunk of frame 100 is overwritten with bytes no JPEG
// decoder takes.
TEST(ClipWindowsTest, ThreadsGiveTheWindowsInTurnAndFailWhereReadingInTurnFails) {
    const fs::path clip = MjpegLong();
    ASSERT_FALSE(clip.empty());
    const fs::path damaged = DamagedMjpegLong(100);
    ASSERT_FALSE(damaged.empty());

    constexpr int kThreads = 4;
    for (const fs::path& file : {clip, damaged}) {
        SCOPED_TRACE(file.filename());
        pipeline::ClipFrames inTurn(file.string(), 1);
        const pipeline::ResolvedRange range = pipeline::Resolve({5, 140}, inTurn);
        pipeline::ClipWindows windows(std::make_unique<pipeline::ClipFrames>(file.string(), 1), 5,
                                      range, 17, 9, kThreads);
        EXPECT_EQ(windows.Threads(), kThreads);
        const bool whole = file == clip;
        for (std::int32_t i = 5; i <= (whole ? 140 : 99); ++i) {
            pipeline::FrameWindow ours;
            pipeline::FrameWindow theirs;
            ASSERT_TRUE(windows.Read(i, ours)) << i;
            ASSERT_TRUE(inTurn.ReadWindow(i, 17, 9, theirs)) << i;
            ASSERT_EQ(ours.colours, theirs.colours) << i;
            ASSERT_EQ(ours.width, theirs.width);
            ASSERT_EQ(ours.height, theirs.height);
        }
        if (whole) continue;
        pipeline::FrameWindow window;
        EXPECT_THROW(inTurn.ReadWindow(100, 17, 9, window), pipeline::JobError);
        try {
            windows.Read(100, window);
            ADD_FAILURE() << "frame 100 was read";
        } catch (const pipeline::JobError& error) {
            EXPECT_EQ(error.Cause(), inTurn.CannotReadText(100));
        }
        // The threads that read ahead stop when the windows go.
    }
    fs::remove(damaged);
}

// Reads out of frame order, against the same frames read in turn: a jump
// forward, back, into the middle of a block, past a frame that cannot be read
// and to the range's last frame starts the reading anew there (it never waits
// for a frame no thread reads), and each frame is its own window or its own
// failure. Frames outside the range are refused. The rows take the threads
// that share a clip's blocks, the threads that scale frames read in turn, and
// the caller's reading in turn; damaged rows have frame 40's chunk overwritten.
struct JumpCase {
    const char* name;
    bool damaged;
    colour::Framing framing;
    std::int32_t last;
    int threads;
    int expectedThreads;
};

void PrintTo(const JumpCase& c, std::ostream* os) {
    *os << c.name;
}

class ClipWindowsJumps : public testing::TestWithParam<JumpCase> {};

TEST_P(ClipWindowsJumps, AFrameOutOfOrderStartsTheReadingAnewThere) {
    const JumpCase& c = GetParam();
    const fs::path file = c.damaged ? DamagedMjpegLong(40) : MjpegLong();
    ASSERT_FALSE(file.empty());
    constexpr std::int32_t kX = 17;
    constexpr std::int32_t kY = 9;
    pipeline::ClipFrames inTurn(file.string(), 1);
    const pipeline::ResolvedRange range = pipeline::Resolve({5, c.last}, inTurn);
    auto frames = std::make_unique<pipeline::ClipFrames>(file.string(), 1);
    pipeline::ClipWindows windows =
        c.framing == colour::Framing::kWindow
            ? pipeline::ClipWindows(std::move(frames), 5, range, kX, kY, c.threads)
            : pipeline::ClipWindows(std::move(frames), 5, range, c.framing, 0, c.threads);
    EXPECT_EQ(windows.Threads(), c.expectedThreads);
    colour::GridScaler scaler(c.framing, 0);
    std::vector<std::int32_t> reads;
    for (std::int32_t i = 5; i <= 30; ++i) reads.push_back(i);
    for (std::int32_t i : {52, 53, 12, 13, 14, 27, 39, 40, 41, 42, 40, 43, 5, c.last, c.last - 1})
        reads.push_back(i);
    for (std::int32_t i = 44; i <= c.last; ++i) reads.push_back(i);
    for (const std::int32_t i : reads) {
        SCOPED_TRACE(i);
        pipeline::FrameWindow theirs;
        std::string cause;
        bool read = false;
        try {
            read = c.framing == colour::Framing::kWindow ? inTurn.ReadWindow(i, kX, kY, theirs)
                                                         : inTurn.ReadScaled(i, scaler, theirs);
        } catch (const pipeline::JobError& error) {
            cause = error.Cause();
        }
        pipeline::FrameWindow ours;
        if (!cause.empty()) {
            ASSERT_EQ(i, 40) << "only the damaged frame fails";
            try {
                windows.Read(i, ours);
                ADD_FAILURE() << "frame " << i << " was read";
            } catch (const pipeline::JobError& error) {
                EXPECT_EQ(error.Cause(), cause);
            }
            continue;
        }
        ASSERT_TRUE(read);
        ASSERT_TRUE(windows.Read(i, ours));
        ASSERT_EQ(ours.colours, theirs.colours);
        ASSERT_EQ(ours.width, theirs.width);
    }
    pipeline::FrameWindow window;
    EXPECT_THROW(windows.Read(4, window), std::out_of_range);
    EXPECT_THROW(windows.Read(c.last + 1, window), std::out_of_range);
    if (c.damaged) fs::remove(file);
}

const JumpCase kJumpCases[] = {
    {"blocks_shared_by_threads", false, colour::Framing::kWindow, 140, 4, 4},
    {"blocks_shared_by_threads_damaged", true, colour::Framing::kWindow, 140, 3, 3},
    {"blocks_shared_by_threads_scaled", true, colour::Framing::kFit, 140, 2, 2},
    {"scaled_by_threads_read_in_turn", false, colour::Framing::kFill, 60, 4, 4},
    {"scaled_by_threads_read_in_turn_damaged", true, colour::Framing::kFit, 60, 3, 3},
    {"read_in_turn_damaged", true, colour::Framing::kWindow, 60, 4, 0},
};
INSTANTIATE_TEST_SUITE_P(Reads, ClipWindowsJumps, testing::ValuesIn(kJumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An extraction that fails midway leaves what the extraction writing one file
// after another leaves, and names the same file and cause: a disk that fills
// up at several points before a frame that cannot be read (the chunk of frame
// 60 overwritten with bytes no JPEG decoder takes), and one with room for all
// the frames before it. Each run has a fresh small file system of its own.
TEST(ExtractionTest, AFailedExtractionLeavesWhatWritingTheFilesInTurnLeaves) {
    const fs::path damaged = DamagedMjpegLong(60);
    ASSERT_FALSE(damaged.empty());

    const auto inTurn = [&](const fs::path& dir) {
        const std::string prefix = (dir / "f").string();
        pipeline::ClipFrames frames(damaged.string(), 1);
        for (std::int32_t i = 0; i <= 99; ++i) {
            const platform::BITMAPINFOHEADER* header = nullptr;
            try {
                frames.ReadFrame(i, &header);
            } catch (const pipeline::JobError& error) {
                return testing_support::FolderState(dir, error.File() + ": " + error.Cause());
            }
            const auto* pixels = reinterpret_cast<const std::uint8_t*>(header) + header->biSize;
            try {
                kelvado::WriteFrameBmp(prefix, pixels, header, i);
            } catch (const platform::FileException& error) {
                return testing_support::FolderState(
                    dir, kelvado::FrameFileName(prefix, i) + ": " + error.what());
            }
        }
        return testing_support::FolderState(dir, "");
    };
    const auto ours = [&](const fs::path& dir) {
        try {
            pipeline::ExtractClip(damaged.string(), {0, 99}, (dir / "f").string());
        } catch (const pipeline::JobError& error) {
            return testing_support::FolderState(dir, error.File() + ": " + error.Cause());
        }
        return testing_support::FolderState(dir, "");
    };
    // Each frame file of 104 x 62 takes five pages.
    for (const std::size_t pages : {2, 23, 151, 298, 400}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        const auto expected = testing_support::InSmallFileSystem(pages * 4096, inTurn);
        if (!expected) GTEST_SKIP() << "no small file system can be made here";
        EXPECT_EQ(testing_support::InSmallFileSystem(pages * 4096, ours), expected);
        EXPECT_FALSE(expected->ends_with("\n")) << "the run fails";
    }
    fs::remove(damaged);
}

// A clip of any other container against the same stream copied into an AVI
// file (ffmpeg -c copy, at the clip's frame rate): frame n of the clip is the
// picture of the AVI file's n-th chunk with data, which is the n-th picture in
// display order. At a constant frame rate every chunk has data and the two
// number alike; a clip of variable frame rate gets empty chunks in the AVI
// file where its decoding timestamps jump (dropped frames, which repeat the
// picture before them), but the clip's own frames are its pictures, each once.
struct OtherContainerCase {
    const char* name;  // with the file's extension
    const char* options;
    int width;
    int height;
    int frames;  // pictures the clip has
    bool variableRate;
    pipeline::FrameRange range;
    int col;
    int row;
};

void PrintTo(const OtherContainerCase& c, std::ostream* os) {
    *os << c.name;
}

// Pictures 40 ms apart, with gaps of half a second after the sixth and of
// 0.3 s after the thirteenth, kept as they are.
constexpr const char* kVariableRate =
    "-vf setpts='N/25/TB+gt(N\\,5)*0.5/TB+gt(N\\,12)*0.3/TB' -fps_mode passthrough";

const OtherContainerCase kOtherContainers[] = {
    {"h264_bframes.mp4",
     "-c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p",
     162,
     98,
     30,
     false,
     {3, 27},
     50,
     50},
    {"h264_bframes.mkv",
     "-c:v libx264 -bf 3 -g 12 -pix_fmt yuv420p",
     120,
     70,
     30,
     false,
     {},
     100,
     0},
    {"mpeg4_bframes.mov",
     "-c:v mpeg4 -bf 2 -g 8 -q:v 4",
     161,
     97,
     24,
     false,
     {1, std::nullopt},
     0,
     100},
    {"h264_variable_rate.mkv",
     "-c:v libx264 -bf 2 -g 8 -pix_fmt yuv420p",
     98,
     62,
     20,
     true,
     {},
     30,
     70},
    {"mjpeg_variable_rate.mp4", "-c:v mjpeg -q:v 3", 97, 63, 20, true, {4, 16}, 100, 100},
};

class OtherContainer : public testing::TestWithParam<OtherContainerCase> {};

TEST_P(OtherContainer, FramesArePicturesInDisplayOrderAsInTheStreamCopiedToAvi) {
    const OtherContainerCase& c = GetParam();
    const std::string name = c.name;
    const std::string options = std::string(c.variableRate ? kVariableRate : "") + " " + c.options;
    const fs::path clip = testing_support::FfmpegClip(
        "pipeline_" + name,
        testing_support::TestPattern(c.width, c.height, c.frames) + " " + options);
    if (clip.empty()) GTEST_SKIP() << "ffmpeg cannot make " << name;
    // H.264 goes into AVI as a byte stream with start codes.
    const std::string h264 = name.starts_with("h264") ? " -bsf:v h264_mp4toannexb" : "";
    const fs::path avi = testing_support::FfmpegClip(
        "pipeline_" + name + ".avi", "-i '" + clip.string() + "' -c copy -r 25" + h264);
    ASSERT_FALSE(avi.empty());
    std::vector<std::int32_t> withData;  // the AVI file's chunks with data
    const testing_support::AviLayout layout =
        testing_support::ReadAviLayout(testing_support::ReadBytes(avi));
    for (std::size_t i = 0; i < layout.chunks.size(); ++i)
        if (layout.chunks[i].size > 0) withData.push_back(static_cast<std::int32_t>(i));
    ASSERT_EQ(withData.size(), static_cast<std::size_t>(c.frames));
    EXPECT_EQ(layout.chunks.size() > withData.size(), c.variableRate) << layout.chunks.size();

    // The road over the AVI file's chunks with data of the range.
    const std::int32_t first = c.range.from.value_or(0);
    const std::int32_t last = c.range.to.value_or(c.frames - 1);
    const fs::path dir = FreshDir("other_" + name);
    fs::create_directories(dir / "road");
    std::vector<std::string> files;
    for (std::int32_t i = first; i <= last; ++i) {
        const std::int32_t chunk = withData[static_cast<std::size_t>(i)];
        RoadExtract(avi, chunk, chunk, (dir / "road" / "f").string());
        files.push_back((dir / "road" / kelvado::FrameFileName("f", chunk)).string());
    }
    RoadConvert(files, c.col, c.row, dir / "road.ani");
    const std::vector<std::uint8_t> road = ReadBytes(dir / "road.ani");
    ASSERT_EQ(road.size(), files.size() * 2048);

    pipeline::ConvertClip(clip.string(), c.range, {c.col, c.row}, (dir / "clip.ani").string());
    EXPECT_TRUE(ReadBytes(dir / "clip.ani") == road) << "clip to animation";

    fs::create_directories(dir / "ours");
    pipeline::ExtractClip(clip.string(), c.range, (dir / "ours" / "f").string());
    for (std::int32_t i = first; i <= last; ++i) {
        const std::string ours = kelvado::FrameFileName("f", i);
        const std::string chunk =
            kelvado::FrameFileName("f", withData[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(ReadBytes(dir / "ours" / ours) == ReadBytes(dir / "road" / chunk)) << ours;
    }
    EXPECT_EQ(platform::ListFiles((dir / "ours").string(), "*").size(), files.size());
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Clips, OtherContainer, testing::ValuesIn(kOtherContainers),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// A job whose progress callback says stop ends after that frame: the
// animation is the whole job's first frames, every frame file complete and
// none after, whether the frames come from workers reading ahead (MJPEG) or
// from one decoder (MPEG-4 with B-frames).
TEST(StoppedJobs, EndAfterTheFrameTheyStopAtOnWholeFrames) {
    constexpr std::int64_t kStopAt = 7;
    const auto stopAt = [](std::int64_t at) {
        return [at](std::int64_t done, std::optional<std::int64_t>) { return done < at; };
    };
    for (const auto& clipOf : {MjpegLong, Mpeg4}) {
        const fs::path clip = clipOf();
        ASSERT_FALSE(clip.empty());
        SCOPED_TRACE(clip.filename().string());
        const fs::path dir = FreshDir("stopped");
        const pipeline::FrameRange range{3, std::nullopt};
        pipeline::ConvertClip(clip.string(), range, {60, 40}, (dir / "whole.ani").string());
        pipeline::ConvertClip(clip.string(), range, {60, 40}, (dir / "stopped.ani").string(),
                              stopAt(kStopAt));
        std::vector<std::uint8_t> first = ReadBytes(dir / "whole.ani");
        ASSERT_GT(first.size(), std::size_t(kStopAt) * 2048);
        first.resize(std::size_t(kStopAt) * 2048);
        EXPECT_TRUE(ReadBytes(dir / "stopped.ani") == first);

        fs::create_directories(dir / "whole");
        fs::create_directories(dir / "stopped");
        pipeline::ExtractClip(clip.string(), range, (dir / "whole" / "f").string());
        pipeline::ExtractClip(clip.string(), range, (dir / "stopped" / "f").string(),
                              stopAt(kStopAt));
        std::vector<std::string> names;
        for (std::int32_t i = 3; i < 3 + kStopAt; ++i)
            names.push_back(kelvado::FrameFileName("f", i));
        EXPECT_EQ(platform::ListFiles((dir / "stopped").string(), "*"), names);
        for (const std::string& name : names)
            EXPECT_TRUE(ReadBytes(dir / "stopped" / name) == ReadBytes(dir / "whole" / name))
                << name;

        const std::vector<std::string> files = pipeline::BmpFilesOf((dir / "whole").string());
        pipeline::ConvertBmpFiles(files, {60, 40}, (dir / "bmps.ani").string(), stopAt(2));
        EXPECT_TRUE(ReadBytes(dir / "bmps.ani") ==
                    std::vector<std::uint8_t>(first.begin(), first.begin() + 2 * 2048));
        fs::remove_all(dir);
    }
}

// BMP files in the order given, of several sizes: the first plays the clicked
// one (the offsets come from its size), a smaller one after a larger keeps the
// larger one's cells, and variants other than the extractor's are read by the
// converter's own loader.
TEST(BmpFiles, InTheOrderGivenAsTheConverterConvertsThem) {
    const fs::path dir = FreshDir("bmpfiles");
    const auto picture = [](int seed) {
        return [seed](int x, int y) {
            return std::uint32_t((x * 5 + seed) & 255) | std::uint32_t((y * 3 + seed) & 255) << 8 |
                   std::uint32_t((x * y + seed) & 255) << 16;
        };
    };
    std::vector<std::string> files;
    const auto add = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(samples::WriteFileBytes((dir / name).string(), bytes));
        files.push_back((dir / name).string());
    };
    add("z-big.bmp", samples::Bmp24(321, 203, picture(1)));
    add("a-small.bmp", samples::Bmp24(40, 30, picture(2)));
    samples::BmpOptions eight;
    eight.width = 90, eight.height = 61, eight.bitCount = 8;
    for (std::uint32_t i = 0; i < 256; ++i) eight.palette.push_back(i * 0x010101u);
    add("m-eight.bmp", samples::BuildBmp(eight, [](int x, int y) { return (x + 2 * y) & 255; }));
    add("b-narrow.bmp", samples::Bmp24(17, 80, picture(3)));

    // Both orders, one run after another in this process: a run starts from
    // the converter's start-up state, whatever the run before left.
    const std::vector<std::string> reversed(files.rbegin(), files.rend());
    for (const auto& order : {files, reversed}) {
        for (const auto& [col, row] : {std::pair{0, 0}, std::pair{100, 100}, std::pair{33, 71}}) {
            RoadConvert(order, col, row, dir / "road.ani");
            pipeline::ConvertBmpFiles(order, {col, row}, (dir / "ours.ani").string());
            EXPECT_TRUE(ReadBytes(dir / "ours.ani") == ReadBytes(dir / "road.ani"))
                << order.front() << " first, at " << col << ", " << row;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
