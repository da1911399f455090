// c64anim convert's whole-frame and colour options through the pipeline: a
// clip converted straight gives the same bytes as its frames extracted to BMP
// files and converted with the same options, on the threads' path and on the
// path in turn, and a still clip gives the same frame again and again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/joberror.h"
#include "pipeline/jobs.h"
#include "tests/support/ffmpegclips.h"
#include "tests/support/scratchdir.h"

namespace {

namespace fs = std::filesystem;
using pipeline::Colours;
using pipeline::PictureOptions;

PictureOptions Picture(colour::Framing framing, Colours colours, colour::Dither dither,
                       platform::ColourValue pad = 0) {
    PictureOptions picture;
    picture.framing = framing;
    picture.colours = colours;
    picture.dither = dither;
    picture.pad = pad;
    return picture;
}

struct PictureCase {
    const char* name;
    const char* clip;       // its name in the clip folder
    const char* arguments;  // of ffmpeg, after the test pattern
    int width;
    int height;
    int frames;
    PictureOptions picture;
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class PictureOptionsTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureOptionsTest, AClipGivesWhatItsBmpFramesGive) {
    const PictureCase& c = GetParam();
    const fs::path clip = testing_support::FfmpegClip(
        c.clip, testing_support::TestPattern(c.width, c.height, c.frames) + " " + c.arguments);
    if (clip.empty()) GTEST_SKIP() << "the clip cannot be made here";
    const testing_support::ScratchDir scratch(TEST_BINARY_DIR);
    const fs::path& dir = scratch.Path();
    pipeline::ConvertClip(clip.string(), {}, {}, (dir / "clip.ani").string(), {}, c.picture);
    fs::create_directories(dir / "frames");
    pipeline::ExtractClip(clip.string(), {}, (dir / "frames" / "f").string());
    pipeline::ConvertBmpFiles(pipeline::BmpFilesOf((dir / "frames").string()), {},
                              (dir / "bmps.ani").string(), {}, c.picture);
    const std::vector<std::uint8_t> ours = testing_support::ReadBytes(dir / "clip.ani");
    ASSERT_EQ(ours.size(), std::size_t(c.frames) * 2048);
    EXPECT_TRUE(ours == testing_support::ReadBytes(dir / "bmps.ani"));
    // The options change the frames: the converter's window gives others.
    pipeline::ConvertClip(clip.string(), {}, {}, (dir / "window.ani").string());
    EXPECT_FALSE(ours == testing_support::ReadBytes(dir / "window.ani"));
}

using colour::Dither;
using colour::Framing;

const PictureCase kPictureCases[] = {
    // 70 MJPEG frames are read by several threads, each scaling its frames.
    {"mjpeg_854x480_threads_fit_luma", "picture_mjpeg_854x480.avi", "-c:v mjpeg -q:v 3", 854, 480,
     70, Picture(Framing::kFit, Colours::kLuma, Dither::kNone)},
    {"mjpeg_854x480_threads_fit_diffusion", "picture_mjpeg_854x480.avi", "-c:v mjpeg -q:v 3", 854,
     480, 70, Picture(Framing::kFit, Colours::kNearest, Dither::kDiffusion)},
    {"h264_mp4_1920x1080_fill_ordered", "picture_h264_1920x1080.mp4",
     "-c:v libx264 -pix_fmt yuv420p", 1920, 1080, 6,
     Picture(Framing::kFill, Colours::kNearest, Dither::kOrdered)},
    {"raw_odd_97x61_fit_nearest_pad", "picture_raw_97x61.avi", "-c:v rawvideo -pix_fmt bgr24", 97,
     61, 5, Picture(Framing::kFit, Colours::kNearest, Dither::kNone, 0x792835)},
    {"mpeg4_426x240_window_diffusion", "picture_mpeg4_426x240.avi", "-c:v mpeg4 -q:v 4", 426, 240,
     8, Picture(Framing::kWindow, Colours::kNearest, Dither::kDiffusion)},
};
INSTANTIATE_TEST_SUITE_P(Clips, PictureOptionsTest, testing::ValuesIn(kPictureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A clip of a still picture gives the same frame from the first on in every
// mode: nothing flickers.
TEST(PictureOptions, AStillClipDoesNotFlicker) {
    const fs::path clip = testing_support::FfmpegClip(
        "picture_still_854x480.avi",
        "-f lavfi -i smptehdbars=size=854x480:rate=25 -frames:v 6 -c:v mjpeg -q:v 3");
    ASSERT_FALSE(clip.empty());
    const testing_support::ScratchDir scratch(TEST_BINARY_DIR);
    const fs::path& dir = scratch.Path();
    for (const Dither dither : {Dither::kNone, Dither::kOrdered, Dither::kDiffusion}) {
        const fs::path out = dir / "still.ani";
        pipeline::ConvertClip(clip.string(), {}, {}, out.string(), {},
                              Picture(Framing::kFit, Colours::kNearest, dither));
        const std::vector<std::uint8_t> bytes = testing_support::ReadBytes(out);
        ASSERT_EQ(bytes.size(), 6u * 2048);
        for (std::size_t frame = 1; frame < 6; ++frame)
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 2048,
                                   bytes.begin() + std::ptrdiff_t(frame * 2048)))
                << "frame " << frame << " of dither " << int(dither);
    }
}

// A clip cut short fails at the same frame, with the same words, whether its
// frames are read as windows or whole and scaled by several threads, and the
// frames before it stay.
TEST(PictureOptions, AClipCutShortFailsWhereTheWindowFails) {
    const fs::path whole = testing_support::FfmpegClip(
        "picture_h264_cut.mp4", testing_support::TestPattern(320, 240, 40) +
                                    " -c:v libx264 -pix_fmt yuv420p -movflags +faststart");
    if (whole.empty()) GTEST_SKIP() << "the clip cannot be made here";
    const testing_support::ScratchDir scratch(TEST_BINARY_DIR);
    const fs::path& dir = scratch.Path();
    std::vector<std::uint8_t> bytes = testing_support::ReadBytes(whole);
    bytes.resize(bytes.size() * 6 / 10);
    const fs::path cut = dir / "cut.mp4";
    ASSERT_TRUE(testing_support::WriteBytes(cut, bytes));
    const auto failure = [&](const PictureOptions& picture, const fs::path& out) {
        try {
            pipeline::ConvertClip(cut.string(), {}, {}, out.string(), {}, picture);
        } catch (const pipeline::JobError& error) {
            return error.Cause();
        }
        return std::string("no failure");
    };
    const std::string window = failure({}, dir / "window.ani");
    const std::string fit =
        failure(Picture(Framing::kFit, Colours::kNearest, Dither::kDiffusion), dir / "fit.ani");
    EXPECT_NE(window, "no failure");
    EXPECT_EQ(fit, window);
    EXPECT_EQ(fs::file_size(dir / "fit.ani"), fs::file_size(dir / "window.ani"));
    EXPECT_GT(fs::file_size(dir / "fit.ani"), 0u);
}

}  // namespace
