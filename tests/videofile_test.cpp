// Video files read frame by frame: clips of the containers users have (MP4,
// MKV, MOV, WebM, GIF), made by the ffmpeg command and checked against its own
// decode of every picture; an AVI file as the extractor reads it; frames asked
// for in any order; rectangles of colour values against the BMP file the
// extractor writes.
#include "media/videofile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "extractor/avireader.h"
#include "samples/aviwriter.h"
#include "tests/support/ffmpegclips.h"
#include "tests/support/framecheck.h"

namespace {

namespace fs = std::filesystem;
using platform::VideoFile;
using testing_support::Frame;
using testing_support::TestPattern;
using Result = VideoFile::Result;

// Every frame the file gives, in the order asked for; empty for one that fails.
std::vector<Frame> Frames(VideoFile& video, const std::vector<std::int64_t>& order) {
    std::vector<Frame> frames;
    for (std::int64_t i : order) {
        const platform::BITMAPINFOHEADER* header = nullptr;
        if (video.GetFrame(i, &header) == Result::kFrame)
            frames.push_back(testing_support::PackedCopy(
                header, reinterpret_cast<const std::uint8_t*>(header) + header->biSize));
        else
            frames.emplace_back();
    }
    return frames;
}

std::vector<std::int64_t> Upto(std::int64_t count) {
    std::vector<std::int64_t> order;
    for (std::int64_t i = 0; i < count; ++i) order.push_back(i);
    return order;
}

struct ContainerCase {
    const char* name;  // with the file's extension
    const char* options;
    int width;
    int height;
    int frames;        // pictures the clip has
    bool statesCount;  // the container keeps a frame count
};

void PrintTo(const ContainerCase& c, std::ostream* out) {
    *out << c.name;
}

// Variable frame rate: a picture every 40 ms, then a gap of half a second
// after the sixth, kept as they are.
constexpr const char* kVariableRate =
    "-vf setpts='N/25/TB+gt(N\\,5)*0.5/TB' -fps_mode passthrough -c:v libx264 -bf 2";

const ContainerCase kContainers[] = {
    {"h264_bframes.mp4", "-c:v libx264 -bf 3 -g 6 -pix_fmt yuv420p", 98, 62, 14, true},
    {"h264_variable_rate.mkv", kVariableRate, 64, 48, 14, false},
    {"mjpeg_odd.mov", "-c:v mjpeg -q:v 3", 97, 63, 8, true},
    {"vp9_altref.webm", "-c:v libvpx-vp9 -g 6 -auto-alt-ref 1 -lag-in-frames 8 -b:v 200k", 64, 48,
     12, false},
    {"palette.gif", "-c:v gif", 64, 48, 8, false},
    {"mpeg4_bframes.avi", "-c:v mpeg4 -bf 2 -g 6 -q:v 4", 98, 62, 14, true},
    {"mjpeg_odd.avi", "-c:v mjpeg -q:v 3", 97, 63, 8, true},
};

class Container : public testing::TestWithParam<ContainerCase> {};

TEST_P(Container, EveryPictureOnceAsFfmpegDecodesItInAnyOrder) {
    const ContainerCase& c = GetParam();
    const fs::path clip = testing_support::FfmpegClip(
        std::string("video_") + c.name, TestPattern(c.width, c.height, c.frames) + " " + c.options);
    if (clip.empty()) GTEST_SKIP() << "ffmpeg cannot make " << c.name;
    const auto reference = testing_support::FfmpegFrames(clip, c.width, c.height);
    ASSERT_EQ(reference.size(), static_cast<std::size_t>(c.frames));

    std::unique_ptr<VideoFile> video = VideoFile::Open(clip.c_str());
    ASSERT_TRUE(video);
    EXPECT_EQ(video->IsAvi(), fs::path(c.name).extension() == ".avi");
    EXPECT_EQ(video->Width(), c.width);
    EXPECT_EQ(video->Height(), c.height);
    if (c.statesCount) {
        ASSERT_TRUE(video->FrameCount());
        EXPECT_EQ(*video->FrameCount(), c.frames);
    }
    const std::vector<Frame> frames = Frames(*video, Upto(c.frames));
    for (int i = 0; i < c.frames; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(frames[i].empty());
        const auto* header = reinterpret_cast<const platform::BITMAPINFOHEADER*>(frames[i].data());
        EXPECT_EQ(testing_support::ToTopDownBgr(*header, frames[i].data() + header->biSize),
                  reference[i]);
    }
    const platform::BITMAPINFOHEADER* header = nullptr;
    EXPECT_EQ(video->GetFrame(c.frames, &header), Result::kEnd);
    EXPECT_EQ(video->GetFrame(-1, &header), Result::kEnd);

    // Backwards on the same file, and each frame with nothing read before it,
    // by a decoder of one thread (which gives its pictures with no delay).
    std::vector<std::int64_t> order = Upto(c.frames);
    std::reverse(order.begin(), order.end());
    std::vector<Frame> backwards = Frames(*video, order);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, frames);
    for (int i = 0; i < c.frames; ++i) {
        std::unique_ptr<VideoFile> alone = VideoFile::Open(clip.c_str(), nullptr, 1);
        ASSERT_TRUE(alone);
        EXPECT_EQ(Frames(*alone, {i})[0], frames[i]) << "frame " << i << " alone";
    }
    // Forward and back again, over the key frames the first pass learnt.
    EXPECT_EQ(
        Frames(*video, {c.frames - 1, 1, c.frames / 2, 0}),
        (std::vector<Frame>{frames[c.frames - 1], frames[1], frames[c.frames / 2], frames[0]}));

    // Rectangles: the colour values the converter reads from the BMP file.
    const testing_support::Rect rects[] = {
        {0, 0, 80, 50}, {17, 13, 80, 50}, {c.width - 30, c.height - 20, 80, 50}, {-3, 5, 10, 4}};
    for (int i : {c.frames - 1, 0, 3}) {
        const auto bmp = testing_support::BmpOf(frames[i]);
        for (const auto& r : rects) {
            std::vector<platform::ColourValue> got(static_cast<std::size_t>(r.width) * r.height);
            std::int32_t w = 0, h = 0;
            ASSERT_EQ(video->GetColours(i, r.x, r.y, r.width, r.height, got, &w, &h),
                      Result::kFrame);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
            EXPECT_EQ(got, testing_support::ColoursOf(*bmp, r))
                << "frame " << i << " at " << r.x << "," << r.y;
        }
    }
    // Frames in turn again after the rectangles, which read the file between.
    EXPECT_EQ(Frames(*video, {2, 3, 4}), (std::vector<Frame>{frames[2], frames[3], frames[4]}));
}

INSTANTIATE_TEST_SUITE_P(VideoFile, Container, testing::ValuesIn(kContainers),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// An AVI file of H.264 with B-frames remuxed into MP4 the way users do it
// (ffmpeg -fflags +genpts -i clip.avi -c copy clip.mp4): the AVI file has no
// timestamps of display, so the made-up ones follow decoding order. The
// pictures are numbered as they come, as ffmpeg decodes them, in any order.
TEST(VideoFileTest, TimestampsInDecodingOrderNumberThePicturesAsTheyCome) {
    const fs::path avi = testing_support::FfmpegClip(
        "video_genpts.avi", TestPattern(98, 62, 14) + " -c:v libx264 -bf 3 -g 6 -pix_fmt yuv420p");
    if (avi.empty()) GTEST_SKIP() << "ffmpeg cannot make the clip";
    const fs::path mp4 = testing_support::FfmpegClip(
        "video_genpts.mp4", "-fflags +genpts -i '" + avi.string() + "' -c copy");
    ASSERT_FALSE(mp4.empty());
    const auto reference = testing_support::FfmpegFrames(avi, 98, 62);
    ASSERT_EQ(reference.size(), 14u);
    std::unique_ptr<VideoFile> video = VideoFile::Open(mp4.c_str());
    ASSERT_TRUE(video);
    const std::vector<Frame> frames = Frames(*video, Upto(14));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_FALSE(frames[i].empty()) << "frame " << i;
        const auto* header = reinterpret_cast<const platform::BITMAPINFOHEADER*>(frames[i].data());
        EXPECT_EQ(testing_support::ToTopDownBgr(*header, frames[i].data() + header->biSize),
                  reference[i])
            << "frame " << i;
    }
    std::vector<std::int64_t> order = Upto(14);
    std::reverse(order.begin(), order.end());
    std::vector<Frame> backwards = Frames(*video, order);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, frames);
    for (std::int64_t i : {1, 6, 13}) {
        std::unique_ptr<VideoFile> alone = VideoFile::Open(mp4.c_str(), nullptr, 1);
        ASSERT_TRUE(alone);
        EXPECT_EQ(Frames(*alone, {i})[0], frames[i]) << "frame " << i << " alone";
    }
}

// An AVI file keeps the extractor's numbering: a dropped frame repeats the
// picture before it, frames past the header's length are past the end, and a
// frame whose data is missing cannot be read.
TEST(VideoFileTest, AnAviFileReadsAsTheExtractorReadsIt) {
    samples::AviVideo avi;
    avi.width = 13;
    avi.height = 7;
    const std::size_t size = platform::BmpRowSize(13, 24) * 7;
    for (int i = 0; i < 4; ++i) avi.frames.emplace_back(size, static_cast<std::uint8_t>(30 * i));
    avi.frames[2].clear();  // dropped
    std::vector<std::uint8_t> bytes = samples::MakeAvi(avi);
    const testing_support::AviLayout layout = testing_support::ReadAviLayout(bytes);
    testing_support::PutLe32(&bytes, layout.streamLength, 6);  // two frames more than it has
    const fs::path path = testing_support::ClipFolder() / "videofile_dropped.avi";
    ASSERT_TRUE(testing_support::WriteBytes(path, bytes));

    std::unique_ptr<VideoFile> video = VideoFile::Open(path.c_str());
    ASSERT_TRUE(video);
    EXPECT_TRUE(video->IsAvi());
    ASSERT_TRUE(video->FrameCount());
    EXPECT_EQ(*video->FrameCount(), 6);
    const std::vector<Frame> frames = Frames(*video, {0, 1, 2, 3, 4, 5});
    kelvado::CAviReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    for (std::int32_t i = 0; i < 4; ++i) {
        const std::uint8_t* pixels = nullptr;
        const platform::BITMAPINFOHEADER* header = nullptr;
        ASSERT_TRUE(reader.GetFrame(i, &pixels, &header));
        EXPECT_EQ(frames[i], testing_support::PackedCopy(header, pixels)) << i;
    }
    EXPECT_EQ(frames[2], frames[1]);
    const platform::BITMAPINFOHEADER* header = nullptr;
    EXPECT_EQ(video->GetFrame(4, &header), Result::kUnreadable);
    EXPECT_EQ(video->GetFrame(6, &header), Result::kEnd);
    std::vector<platform::ColourValue> colours(4);
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(video->GetColours(5, 0, 0, 2, 2, colours, &w, &h), Result::kUnreadable);
    ASSERT_EQ(video->GetColours(3, 12, 6, 2, 2, colours, &w, &h), Result::kFrame);
    // Frame 3 is all 90: one pixel inside, three outside the 13 x 7 frame.
    EXPECT_EQ(colours, (std::vector<platform::ColourValue>{0x5A5A5A, platform::kOutsideColour,
                                                           platform::kOutsideColour,
                                                           platform::kOutsideColour}));
}

// Damaged clips of the containers users download: MP4 with its index at the
// front (as for streaming) and MKV cut short, and an MKV whose every packet is
// damaged. What reads is a prefix of the whole clip's frames, the same in turn,
// backwards and alone; from the first frame that does not read on, every
// frame cannot be read (the file is cut short) rather than lying past the end.
struct DamagedCase {
    const char* name;
    const char* container;
    int percent;  // of the file kept
    bool damagedPackets;
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr int kDamagedFrames = 60;

const DamagedCase kDamaged[] = {
    {"mp4_cut_to_10_percent", "mp4", 10, false}, {"mp4_cut_to_50_percent", "mp4", 50, false},
    {"mp4_cut_to_90_percent", "mp4", 90, false}, {"mp4_cut_to_99_percent", "mp4", 99, false},
    {"mkv_cut_to_21_percent", "mkv", 21, false}, {"mkv_cut_to_50_percent", "mkv", 50, false},
    {"mkv_cut_to_99_percent", "mkv", 99, false}, {"mkv_every_packet_damaged", "mkv", 100, true},
};

class Damaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(Damaged, WhatReadsIsAPrefixOfTheClip) {
    const DamagedCase& c = GetParam();
    const std::string options = " -c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p -movflags +faststart";
    const fs::path whole =
        testing_support::FfmpegClip(std::string("video_damaged_source.") + c.container,
                                    TestPattern(160, 120, kDamagedFrames) + options);
    if (whole.empty()) GTEST_SKIP() << "ffmpeg cannot make the clip";
    fs::path clip = whole;
    if (c.damagedPackets)
        clip = testing_support::FfmpegClip(
            std::string("video_") + c.name + "." + c.container,
            "-i '" + whole.string() + "' -c copy -bsf:v noise=amount=1");
    ASSERT_FALSE(clip.empty());
    std::vector<std::uint8_t> bytes = testing_support::ReadBytes(clip);
    bytes.resize(bytes.size() * c.percent / 100);
    const fs::path damaged =
        testing_support::ClipFolder() /
        (std::string("video_") + c.name + "." + std::to_string(getpid()) + "." + c.container);
    ASSERT_TRUE(testing_support::WriteBytes(damaged, bytes));

    std::unique_ptr<VideoFile> video = VideoFile::Open(whole.c_str());
    ASSERT_TRUE(video);
    const std::vector<Frame> real = Frames(*video, Upto(kDamagedFrames));

    std::unique_ptr<VideoFile> part = VideoFile::Open(damaged.c_str());
    ASSERT_TRUE(part);
    const std::vector<Frame> frames = Frames(*part, Upto(kDamagedFrames));
    std::int64_t read = 0;
    while (read < kDamagedFrames && !frames[read].empty()) ++read;
    for (std::int64_t i = 0; i < kDamagedFrames; ++i)
        EXPECT_EQ(frames[i], i < read ? real[i] : Frame{}) << "frame " << i;
    if (c.damagedPackets) {
        EXPECT_EQ(read, 0);
    }
    const platform::BITMAPINFOHEADER* header = nullptr;
    if (read < kDamagedFrames) {
        EXPECT_EQ(part->GetFrame(read, &header), Result::kUnreadable);
    }
    // A clip whose every packet fails still has its pictures' numbers.
    EXPECT_EQ(part->GetFrame(kDamagedFrames, &header),
              c.damagedPackets ? Result::kEnd : Result::kUnreadable);

    std::vector<std::int64_t> order = Upto(kDamagedFrames);
    std::reverse(order.begin(), order.end());
    std::vector<Frame> backwards = Frames(*part, order);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, frames);
    for (std::int64_t i : {std::int64_t{0}, read - 2, read - 1, read, read + 1}) {
        if (i < 0 || i >= kDamagedFrames) continue;
        std::unique_ptr<VideoFile> alone = VideoFile::Open(damaged.c_str(), nullptr, 1);
        ASSERT_TRUE(alone);
        EXPECT_EQ(Frames(*alone, {i})[0], frames[i]) << "frame " << i << " alone";
    }
    fs::remove(damaged);
}

INSTANTIATE_TEST_SUITE_P(VideoFile, Damaged, testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

// 40 bytes flipped in the middle of an 854 x 480 H.264 clip with B-frames:
// the decoder conceals the damage, differently from run to run on its frame
// threads. The frames that depend on it cannot be read; every other frame is
// the intact clip's, in every run and in any order, on any number of threads.
class ConcealedDamage : public testing::TestWithParam<const char*> {};

TEST_P(ConcealedDamage, FramesAreTheSameInEveryRunAndOrder) {
    const std::string container = GetParam();
    constexpr std::int64_t kFrames = 60;
    const fs::path intact = testing_support::FfmpegClip(
        "video_conceal." + container,
        TestPattern(854, 480, kFrames) + " -c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p");
    if (intact.empty()) GTEST_SKIP() << "ffmpeg cannot make the clip";
    std::unique_ptr<VideoFile> whole = VideoFile::Open(intact.c_str());
    ASSERT_TRUE(whole);
    const std::vector<Frame> real = Frames(*whole, Upto(kFrames));
    std::vector<std::uint8_t> bytes = testing_support::ReadBytes(intact);
    testing_support::FlipMiddle(&bytes, 40);
    const fs::path clip = testing_support::ClipFolder() /
                          ("video_conceal." + std::to_string(getpid()) + "." + container);
    ASSERT_TRUE(testing_support::WriteBytes(clip, bytes));

    const auto read = [&](const std::vector<std::int64_t>& order, int threads) {
        std::unique_ptr<VideoFile> video = VideoFile::Open(clip.c_str(), nullptr, threads);
        return video ? Frames(*video, order) : std::vector<Frame>{};
    };
    const std::vector<Frame> frames = read(Upto(kFrames), 0);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    int failed = 0;
    for (std::int64_t i = 0; i < kFrames; ++i) {
        if (frames[i].empty()) {
            ++failed;
            continue;
        }
        EXPECT_EQ(frames[i], real[i]) << "frame " << i << " is no frame of the clip";
    }
    EXPECT_GT(failed, 0) << "the damage went unseen";
    for (int run = 0; run < 6; ++run) EXPECT_EQ(read(Upto(kFrames), 0), frames) << "run " << run;
    EXPECT_EQ(read(Upto(kFrames), 1), frames) << "on one thread";

    for (const auto& order : testing_support::ReadingOrders(
             kFrames, 12, static_cast<unsigned>(testing::UnitTest::GetInstance()->random_seed()))) {
        const std::vector<Frame> got = read(order, 0);
        ASSERT_EQ(got.size(), order.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            EXPECT_EQ(got[k], frames[order[k]]) << "frame " << order[k] << ", read " << k;
    }
    fs::remove(clip);
}

INSTANTIATE_TEST_SUITE_P(VideoFile, ConcealedDamage, testing::Values("mp4", "mkv"),
                         [](const auto& info) { return std::string(info.param); });

// Threads of this process now.
std::size_t ThreadsNow() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}));
}

// The decoder starts no more threads than it is given, whatever the cores, in
// either kind of file; the pictures stay the same.
TEST(VideoFileTest, TheDecoderTakesNoMoreThreadsThanGiven) {
    constexpr const char* kH264 = " -c:v libx264 -bf 3 -g 6 -pix_fmt yuv420p";
    // An AVI file of MJPEG reads ahead, several frames at once, on threads of its own.
    const std::pair<const char*, const char*> clips[] = {
        {"video_threads.mp4", kH264},
        {"video_threads.avi", kH264},
        {"video_threads_mjpeg.avi", " -c:v mjpeg"}};
    for (const auto& [name, options] : clips) {
        SCOPED_TRACE(name);
        const fs::path clip = testing_support::FfmpegClip(name, TestPattern(98, 62, 12) + options);
        if (clip.empty()) GTEST_SKIP() << "ffmpeg cannot make " << name;
        std::unique_ptr<VideoFile> any = VideoFile::Open(clip.c_str());
        ASSERT_TRUE(any);
        const std::vector<Frame> frames = Frames(*any, Upto(12));
        any.reset();
        constexpr int kThreads = 2;
        const std::size_t before = ThreadsNow();
        std::unique_ptr<VideoFile> two = VideoFile::Open(clip.c_str(), nullptr, kThreads);
        ASSERT_TRUE(two);
        EXPECT_EQ(Frames(*two, Upto(12)), frames);
        EXPECT_LE(ThreadsNow(), before + kThreads);
    }
}

struct OpenFailure {
    const char* name;
    fs::path (*make)();
    VideoFile::OpenFailure why;
};

void PrintTo(const OpenFailure& c, std::ostream* out) {
    *out << c.name;
}

const OpenFailure kOpenFailures[] = {
    {"missing", [] { return testing_support::ClipFolder() / "no such clip.mp4"; },
     VideoFile::OpenFailure::kNoFile},
    {"text",
     [] {
         const fs::path path = testing_support::ClipFolder() / "videofile_text.mp4";
         testing_support::WriteBytes(path, {'n', 'o', ' ', 'v', 'i', 'd', 'e', 'o', '\n'});
         return path;
     },
     VideoFile::OpenFailure::kNoContainer},
    {"sound_only",
     [] {
         return testing_support::FfmpegClip("videofile_sound.wav",
                                            "-f lavfi -i anullsrc=r=8000:cl=mono -t 0.2");
     },
     VideoFile::OpenFailure::kNoVideoStream},
    {"sound_only_avi",
     [] {
         const fs::path path = testing_support::ClipFolder() / "videofile_sound.avi";
         testing_support::WriteBytes(path, samples::MakeAudioOnlyAvi(8000, 800));
         return path;
     },
     VideoFile::OpenFailure::kNoVideoStream},
    {"unknown_codec",
     [] {
         samples::AviVideo avi;
         avi.width = 16;
         avi.height = 16;
         avi.fourCc = "QQQQ";
         avi.frames.emplace_back(platform::BmpRowSize(16, 24) * 16, 0);
         const fs::path path = testing_support::ClipFolder() / "videofile_qqqq.avi";
         testing_support::WriteBytes(path, samples::MakeAvi(avi));
         return path;
     },
     VideoFile::OpenFailure::kNoDecoder},
    {"fifo",
     [] {
         const fs::path fifo =
             testing_support::ClipFolder() / ("videofile_fifo." + std::to_string(getpid()));
         fs::remove(fifo);
         return ::mkfifo(fifo.c_str(), 0600) == 0 ? fifo : fs::path{};
     },
     VideoFile::OpenFailure::kNoFile},
    {"folder", [] { return testing_support::ClipFolder(); }, VideoFile::OpenFailure::kNoFile},
};

class OpenFails : public testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFails, OpenGivesNothing) {
    const fs::path path = GetParam().make();
    if (std::string(GetParam().name) != "missing") {
        ASSERT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(VideoFile::Open(path.c_str()));
    VideoFile::OpenFailure why{};
    EXPECT_FALSE(VideoFile::Open(path.c_str(), &why));
    EXPECT_EQ(why, GetParam().why);
    if (std::string(GetParam().name) == "fifo") fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(VideoFile, OpenFails, testing::ValuesIn(kOpenFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
