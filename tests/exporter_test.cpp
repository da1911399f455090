// The exports, each decoded again by the ffmpeg command: identical pixels for
// GIF and PNG, a measured bound for H.264 and VP9; frame count, size and frame
// times checked; the GIF's colour tables and loop read from its bytes; bad
// settings, unwritable outputs and a full disk.
#include "animation/exporter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "animation/framerenderer.h"
#include "tests/support/anifixture.h"
#include "tests/support/ffmpegtool.h"

namespace {

namespace fs = std::filesystem;
using animation::AniFile;
using animation::AnimationError;
using animation::ExportSettings;
using animation::FrameBytes;
using testing_support::kPaletteRgb;

constexpr int kFrames = 12;

// Frames 0-5: every cell at random (the worst case for a codec); frames 6-11:
// bars of all 16 colours moving across a ball, as animations are drawn.
std::vector<FrameBytes> Animation() {
    std::vector<FrameBytes> frames;
    for (int i = 0; i < kFrames / 2; ++i) frames.push_back(testing_support::NoiseFrame(i + 1));
    for (int i = 0; i < kFrames / 2; ++i) {
        frames.push_back(testing_support::PackFrame([i](int x, int y) {
            const int dx = x - 20 - 6 * i;
            const int dy = y - 25;
            if (dx * dx + dy * dy < 100) return 7;
            return (x / 5 + i) % 16;
        }));
    }
    return frames;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The largest and the mean difference of any channel of any pixel.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference Compare(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
    Difference d;
    double sum = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const int delta = std::abs(int{got[i]} - int{want[i]});
        d.largest = std::max(d.largest, delta);
        sum += delta;
    }
    d.mean = sum / static_cast<double>(want.size());
    return d;
}

// The largest and the mean channel difference allowed; 0, 0 for identical
// pixels.
struct Bound {
    int largest;
    double mean;
};

struct VideoCase {
    std::string name;
    std::string file;
    int scale;
    int fps;
    std::optional<std::int64_t> first, last;
    std::string codec;
    std::string pixelFormat;
    Bound noise;  // over the frames of random cells
    Bound drawn;  // over the drawn frames
};

class ExporterTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!testing_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
        frames_ = Animation();
        input_ = dir_ / "in.ani";
        testing_support::WriteAni(input_, frames_);
    }

    // The picture the export must hold for frame n at `scale`.
    std::vector<std::uint8_t> Expected(std::int64_t n, int scale) const {
        const int width = 320 * scale;
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 200 * scale * 3);
        animation::RenderRgb(frames_[static_cast<std::size_t>(n)], scale, rgb.data(),
                             static_cast<std::size_t>(width) * 3);
        return rgb;
    }

    // The error of exporting `input` to `out`, if any.
    static std::optional<AnimationError> ErrorOf(const fs::path& input, const fs::path& out,
                                                 const ExportSettings& settings) {
        try {
            animation::Export(AniFile(input.string()), out.string(), settings);
        } catch (const AnimationError& error) {
            return error;
        }
        return std::nullopt;
    }

    const testing_support::ScratchDir scratch_{TEST_BINARY_DIR};
    const fs::path dir_ = scratch_.Path();
    fs::path input_;
    std::vector<FrameBytes> frames_;
};

// The lossy codecs' bounds hold what was measured on this animation with the
// ffmpeg command's decode to RGB, with some room for other processors' encodes
// (the colour conversion alone, through yuv420p, costs up to 2 and 0.85 on
// average):
//   H.264: noise largest 17-23, mean up to 2.23; drawn largest 12-16, mean up to 0.98
//   VP9:   noise largest 2-18, mean up to 2.17;  drawn largest 16, mean up to 0.98
constexpr Bound kExact{0, 0};
constexpr Bound kLossyNoise{28, 2.5};
constexpr Bound kLossyDrawn{20, 1.2};
const VideoCase kVideoCases[] = {
    {"GifWhole", "a.gif", 1, 25, {}, {}, "gif", "bgra", kExact, kExact},
    {"GifScaledRange", "b.gif", 2, 10, 3, 8, "gif", "bgra", kExact, kExact},
    {"GifThirtyFps", "c.gif", 1, 30, {}, {}, "gif", "bgra", kExact, kExact},
    {"Mp4Whole", "a.mp4", 1, 25, {}, {}, "h264", "yuv420p", kLossyNoise, kLossyDrawn},
    {"Mp4ScaledRange", "b.MP4", 3, 50, 2, 10, "h264", "yuv420p", kLossyNoise, kLossyDrawn},
    {"WebmWhole", "a.webm", 1, 25, {}, {}, "vp9", "yuv420p", kLossyNoise, kLossyDrawn},
    {"WebmScaledRange", "b.webm", 2, 12, 5, 11, "vp9", "yuv420p", kLossyNoise, kLossyDrawn},
};
// Above a megapixel a frame, where the encoders keep fewer pictures under way
// (too slow for valgrind, which runs the cases above).
const VideoCase kLargeVideoCases[] = {
    {"Mp4Large", "c.mp4", 6, 25, 4, 7, "h264", "yuv420p", kLossyNoise, kLossyDrawn},
    {"WebmLarge", "c.webm", 6, 25, 4, 7, "vp9", "yuv420p", kLossyNoise, kLossyDrawn},
};

void PrintTo(const VideoCase& c, std::ostream* out) {
    *out << c.name;
}

class VideoExport : public ExporterTest, public testing::WithParamInterface<VideoCase> {};

TEST_P(VideoExport, DecodesToTheFramesAtTheirTimes) {
    const VideoCase& c = GetParam();
    const fs::path out = dir_ / c.file;
    ExportSettings settings;
    settings.scale = c.scale;
    settings.fps = c.fps;
    settings.first = c.first;
    settings.last = c.last;
    const animation::ExportResult result =
        animation::Export(AniFile(input_.string()), out.string(), settings);
    const std::int64_t first = c.first.value_or(0);
    const std::int64_t last = c.last.value_or(kFrames - 1);
    EXPECT_EQ(result.frames, last - first + 1);
    EXPECT_FALSE(result.stopped);

    const testing_support::VideoProbe probe = testing_support::ProbeVideo(out);
    EXPECT_EQ(probe.codec, c.codec);
    EXPECT_EQ(probe.pixelFormat, c.pixelFormat);
    EXPECT_EQ(probe.width, 320 * c.scale);
    EXPECT_EQ(probe.height, 200 * c.scale);
    ASSERT_EQ(probe.times.size(), static_cast<std::size_t>(last - first + 1));
    // Frame times are stored in hundredths of a second in a GIF, in
    // thousandths in WebM.
    const double tolerance = (c.codec == "gif" ? 0.005 : c.codec == "vp9" ? 0.0005 : 1e-6) + 1e-9;
    for (std::size_t i = 0; i < probe.times.size(); ++i)
        EXPECT_NEAR(probe.times[i], static_cast<double>(i) / c.fps, tolerance) << "frame " << i;
    if (c.codec != "gif") {
        EXPECT_EQ(probe.frameRate, std::to_string(c.fps) + "/1");
    }

    const auto decoded = testing_support::DecodeRgb(out, 320 * c.scale, 200 * c.scale);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(last - first + 1));
    Difference noise;
    Difference drawn;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const std::int64_t n = first + static_cast<std::int64_t>(i);
        const Difference d = Compare(decoded[i], Expected(n, c.scale));
        Difference& worst = n < kFrames / 2 ? noise : drawn;
        worst.largest = std::max(worst.largest, d.largest);
        worst.mean = std::max(worst.mean, d.mean);
    }
    std::printf("%s: noise largest %d mean %.3f, drawn largest %d mean %.3f\n", c.name.c_str(),
                noise.largest, noise.mean, drawn.largest, drawn.mean);
    EXPECT_LE(noise.largest, c.noise.largest);
    EXPECT_LE(noise.mean, c.noise.mean);
    EXPECT_LE(drawn.largest, c.drawn.largest);
    EXPECT_LE(drawn.mean, c.drawn.mean);
}

INSTANTIATE_TEST_SUITE_P(Exporter, VideoExport, testing::ValuesIn(kVideoCases),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(ExporterLarge, VideoExport, testing::ValuesIn(kLargeVideoCases),
                         [](const auto& info) { return info.param.name; });

// A GIF as its bytes say: no global colour table, and before each image a
// local table of exactly the 16 colours in index order; the loop extension
// with count 0 (for ever); each frame's delay.
TEST_F(ExporterTest, GifHoldsTheSixteenColoursAndLoops) {
    const fs::path out = dir_ / "colours.gif";
    ExportSettings settings;
    settings.fps = 20;
    animation::Export(AniFile(input_.string()), out.string(), settings);
    const std::vector<std::uint8_t> gif = ReadBytes(out);
    ASSERT_GT(gif.size(), 13u);
    ASSERT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    EXPECT_EQ(gif[6] | gif[7] << 8, 320);
    EXPECT_EQ(gif[8] | gif[9] << 8, 200);
    EXPECT_EQ(gif[10] & 0x80, 0) << "a global colour table";

    std::size_t at = 13;
    int images = 0;
    int loops = -1;
    std::vector<int> delays;
    auto skipSubBlocks = [&] {
        while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
        ++at;
    };
    while (at < gif.size() && gif[at] != 0x3B) {
        if (gif[at] == 0x21 && gif[at + 1] == 0xF9) {  // graphic control
            delays.push_back(gif[at + 4] | gif[at + 5] << 8);
            EXPECT_EQ(gif[at + 3] & 0x01, 0) << "a transparent colour";
            at += 2;
            skipSubBlocks();
        } else if (gif[at] == 0x21 && gif[at + 1] == 0xFF) {  // application
            EXPECT_EQ(std::string(gif.begin() + at + 3, gif.begin() + at + 14), "NETSCAPE2.0");
            loops = gif[at + 16] | gif[at + 17] << 8;
            at += 2;
            skipSubBlocks();
        } else if (gif[at] == 0x2C) {  // image
            const std::uint8_t flags = gif[at + 9];
            ASSERT_EQ(flags & 0x80, 0x80) << "image " << images << " has no local colour table";
            ASSERT_EQ(2 << (flags & 0x07), 16) << "image " << images;
            for (int i = 0; i < 16; ++i) {
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(gif[at + 10 + 3u * i + k], kPaletteRgb[i][k]) << "entry " << i;
            }
            at += 10 + 48 + 1;  // descriptor, table, minimum code size
            skipSubBlocks();
            ++images;
        } else {
            FAIL() << "unknown block " << int{gif[at]} << " at " << at;
        }
    }
    EXPECT_EQ(images, kFrames);
    EXPECT_EQ(loops, 0);
    EXPECT_EQ(delays, std::vector<int>(kFrames, 5));
}

TEST_F(ExporterTest, PngOneFrameAndNumberedSeries) {
    const struct {
        std::string name;
        std::string file;
        int scale;
        std::int64_t first, last;
        std::vector<std::string> written;
    } cases[] = {
        {"OneFrame", "one.png", 3, 4, 4, {"one.png"}},
        {"Series",
         "s_%04d.png",
         1,
         8,
         11,
         {"s_0008.png", "s_0009.png", "s_0010.png", "s_0011.png"}},
        {"SeriesShortField", "t%d.PNG", 2, 9, 10, {"t9.PNG", "t10.PNG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportSettings settings;
        settings.scale = c.scale;
        settings.first = c.first;
        settings.last = c.last;
        animation::Export(AniFile(input_.string()), (dir_ / c.file).string(), settings);
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            const fs::path png = dir_ / c.written[i];
            EXPECT_EQ(testing_support::ProbeVideo(png).pixelFormat, "rgb24");
            const auto decoded = testing_support::DecodeRgb(png, 320 * c.scale, 200 * c.scale);
            ASSERT_EQ(decoded.size(), 1u) << png;
            EXPECT_TRUE(decoded[0] == Expected(c.first + static_cast<std::int64_t>(i), c.scale))
                << png << " differs";
        }
    }
}

TEST_F(ExporterTest, StoppedExportEndsTheFileWithTheFramesWritten) {
    for (const std::string name : {"stopped.gif", "stopped.mp4"}) {
        const fs::path out = dir_ / name;
        std::vector<std::int64_t> calls;
        const animation::ExportResult result =
            animation::Export(AniFile(input_.string()), out.string(), ExportSettings{},
                              [&calls](std::int64_t done, std::int64_t total) {
                                  EXPECT_EQ(total, kFrames);
                                  calls.push_back(done);
                                  return done < 4;
                              });
        EXPECT_EQ(result.frames, 4);
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(calls, (std::vector<std::int64_t>{1, 2, 3, 4}));
        EXPECT_EQ(testing_support::DecodeRgb(out, 320, 200).size(), 4u) << name;
    }
}

TEST_F(ExporterTest, BadSettingsWriteNothing) {
    const std::string in = input_.string();
    const std::string out = dir_.string() + "/";
    const fs::path empty = dir_ / "empty.ani";
    testing_support::WriteAni(empty, {});
    const fs::path partial = dir_ / "partial.ani";
    testing_support::WriteAni(partial, {}, 1000);
    // Whole frames and the start of one more, as a conversion that stopped leaves them.
    const fs::path cut = dir_ / "cut.ani";
    testing_support::WriteAni(cut, frames_, 1000);
    const std::string kCut =
        "Not whole frames: 12 frames of 2048 bytes and 1000 bytes more (the file is cut short, "
        "or no animation)";
    const auto with = [](int scale, double fps, std::optional<std::int64_t> first,
                         std::optional<std::int64_t> last) {
        ExportSettings s;
        s.scale = scale;
        s.fps = fps;
        s.first = first;
        s.last = last;
        return s;
    };
    using Kind = AnimationError::Kind;
    const struct {
        std::string out;
        ExportSettings settings;
        Kind kind;
        std::string file;
        std::string cause;
        fs::path input = {};
    } cases[] = {
        {"x.avi",
         {},
         Kind::kSettings,
         out + "x.avi",
         "Cannot export to this name: it must end in .gif, .mp4, .webm, .png, .prg or .crt"},
        {"gif",
         {},
         Kind::kSettings,
         out + "gif",
         "Cannot export to this name: it must end in .gif, .mp4, .webm, .png, .prg or .crt"},
        {"x.gif", with(0, 25, {}, {}), Kind::kSettings, "",
         "The scale must be a whole number from 1 to 12, not 0"},
        {"x.mp4", with(13, 25, {}, {}), Kind::kSettings, "",
         "The scale must be a whole number from 1 to 12, not 13"},
        {"x.gif", with(1, 0, {}, {}), Kind::kSettings, "",
         "The speed must be a whole number of frames per second from 1 to 100, not 0"},
        {"x.webm", with(1, 101, {}, {}), Kind::kSettings, "",
         "The speed must be a whole number of frames per second from 1 to 100, not 101"},
        {"x.gif", with(1, 12.5, {}, {}), Kind::kSettings, "",
         "The speed must be a whole number of frames per second from 1 to 100, not 12.5"},
        {"x.prg", with(1, 51, {}, {}), Kind::kSettings, "",
         "A PAL C64 shows 50 fields a second, so at most 50 frames a second, not 51"},
        {"x.crt", with(1, 12.345, {}, {}), Kind::kSettings, "",
         "The speed of a C64 program must be from 1 to 50 frames per second in hundredths "
         "(12.5, 29.97), not 12.345"},
        {"x.prg", with(1, 0.5, {}, {}), Kind::kSettings, "",
         "The speed of a C64 program must be from 1 to 50 frames per second in hundredths "
         "(12.5, 29.97), not 0.5"},
        {"x.gif", with(1, 25, 7, 3), Kind::kSettings, "",
         "No frames to export: the first frame, 7, comes after the last, 3"},
        {"x.png",
         {},
         Kind::kSettings,
         out + "x.png",
         "One picture, but frames 0 to 11 are chosen: choose one frame, or put %04d in the name "
         "for one PNG file a frame"},
        {"x.gif", with(1, 25, 5, 12), Kind::kInput, in,
         "Cannot export frames 5 to 12: the animation has frames 0 to 11"},
        {"x.gif", with(1, 25, -1, {}), Kind::kInput, in,
         "Cannot export frames -1 to 11: the animation has frames 0 to 11"},
        {"x.gif", {}, Kind::kInput, empty.string(), "No frames: the file is empty", empty},
        {"x.gif",
         {},
         Kind::kInput,
         partial.string(),
         "No whole frame: its 1000 bytes are less than one frame of 2048",
         partial},
        {"x.prg", {}, Kind::kInput, empty.string(), "No frames: the file is empty", empty},
        {"x.gif", {}, Kind::kInput, cut.string(), kCut, cut},
        {"x.mp4", {}, Kind::kInput, cut.string(), kCut, cut},
        {"x.prg", {}, Kind::kInput, cut.string(), kCut, cut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out + ": " + c.cause);
        const fs::path input = c.input.empty() ? input_ : c.input;
        const std::optional<AnimationError> error = ErrorOf(input, dir_ / c.out, c.settings);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->GetKind(), c.kind);
        EXPECT_EQ(error->File(), c.file);
        EXPECT_EQ(error->Cause(), c.cause);
        EXPECT_EQ(error->Kept(), "");
        EXPECT_EQ(error->what(), (c.file.empty() ? "" : c.file + ": ") + c.cause + ".");
        EXPECT_FALSE(fs::exists(dir_ / c.out));
    }
}

TEST_F(ExporterTest, OutputThatIsTheInputIsRefused) {
    const fs::path same = dir_ / "anim.gif";
    fs::copy_file(input_, same);
    const std::vector<std::uint8_t> before = ReadBytes(same);
    const std::optional<AnimationError> error = ErrorOf(same, same, ExportSettings{});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->GetKind(), AnimationError::Kind::kSettings);
    EXPECT_EQ(error->what(),
              same.string() + ": The animation file itself: export to another name.");
    EXPECT_EQ(ReadBytes(same), before);
}

// What fails when, and what stays: nothing when the output cannot be created,
// the file as far as it got when a write fails (a video then has no end), the
// complete files of a PNG series before the one that failed.
TEST_F(ExporterTest, UnwritableOutputsSayWhyAndWhatStays) {
    // /dev/full takes the open and refuses every write.
    for (const std::string name : {"full.mp4", "full.gif", "full.png"})
        fs::create_symlink("/dev/full", dir_ / name);
    // A folder where the third file of a series belongs.
    fs::create_directories(dir_ / "s0002.png");
    ExportSettings one;
    one.first = 0;
    one.last = 0;
    const std::string at = dir_.string() + "/";
    const struct {
        std::string out;
        ExportSettings settings;
        std::string file;
        std::string cause;
        std::string kept;  // its beginning
    } cases[] = {
        {"missing/x.gif",
         {},
         at + "missing/x.gif",
         "Cannot create file (No such file or directory)",
         ""},
        {"missing/x.png", one, at + "missing/x.png",
         "Cannot create file (No such file or directory)", ""},
        {"missing/s%04d.png",
         {},
         at + "missing/s0000.png",
         "Cannot create file (No such file or directory)",
         ""},
        {"s%04d.png",
         {},
         at + "s0002.png",
         "Cannot create file (Is a directory)",
         at + "s0000.png to " + at + "s0001.png are complete"},
        {"full.mp4",
         {},
         at + "full.mp4",
         "Cannot write (No space left on device)",
         at + "full.mp4 is left as written, with "},
        {"full.gif",
         {},
         at + "full.gif",
         "Cannot write (No space left on device)",
         at + "full.gif is left as written, with "},
        {"full.png", one, at + "full.png", "Cannot write (No space left on device)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const std::optional<AnimationError> error = ErrorOf(input_, dir_ / c.out, c.settings);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->GetKind(), AnimationError::Kind::kOutput);
        EXPECT_EQ(error->File(), c.file);
        EXPECT_EQ(error->Cause(), c.cause);
        EXPECT_EQ(error->Kept().substr(0, c.kept.size()), c.kept);
        EXPECT_EQ(error->Kept().empty(), c.kept.empty()) << error->Kept();
    }
    EXPECT_EQ(testing_support::DecodeRgb(dir_ / "s0001.png", 320, 200).size(), 1u);
}

TEST(ExportKindTest, KindFromTheName) {
    using animation::ExportKind;
    const struct {
        std::string name;
        std::optional<ExportKind> kind;
    } cases[] = {
        {"a.gif", ExportKind::kGif},         {"A.GIF", ExportKind::kGif},
        {"a.mp4", ExportKind::kMp4},         {"a.webm", ExportKind::kWebm},
        {"a.png", ExportKind::kPng},         {"a%04d.png", ExportKind::kPngSeries},
        {"a%d.png", ExportKind::kPngSeries}, {"a%4d.png", ExportKind::kPng},
        {"a%%.png", ExportKind::kPng},       {"a.ani", std::nullopt},
        {"a.gif.txt", std::nullopt},         {"gif", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(animation::ExportKindOf(c.name), c.kind) << c.name;

    EXPECT_EQ(animation::SeriesFileName("f%04d.png", 7), "f0007.png");
    EXPECT_EQ(animation::SeriesFileName("f%04d.png", 123456), "f123456.png");
    EXPECT_EQ(animation::SeriesFileName("/x%y/f%d.png", 7), "/x%y/f7.png");
    EXPECT_EQ(animation::SeriesFileName("%09d.png", 42), "000000042.png");
}

}  // namespace
