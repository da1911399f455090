// The frame files written side by side: whatever stops a run (a full disk at
// any point, a file-size limit, a frame file that cannot be created, a frame
// that cannot be read), what stays on disk and what is reported are what the
// run writing its frames one after another with WriteFrameBmp leaves and
// reports. Each run is made twice on a fresh small file system, once each way,
// and the two end states are compared.
#include "extractor/framefilewriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "extractor/bmpwriter.h"
#include "io/file.h"
#include "io/filesizesignal.h"
#include "tests/support/folderstate.h"
#include "tests/support/scratchdir.h"
#include "tests/support/smallfs.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPage = 4096;

// Frame n of a run: a 24-bit frame of a size of its own, its rows a pattern of
// n, so that every file differs and a disk fills up at many places.
platform::PackedFrame MakeFrame(int n) {
    platform::PackedFrame frame;
    const std::int32_t width = 37 + 13 * (n % 5);
    const std::int32_t height = 23 + 11 * (n % 3);
    EXPECT_TRUE(frame.Reset(width, height, 24));
    std::span<std::uint8_t> rows = frame.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint8_t>(i * 7 + n * 31);
    return frame;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a run meets: frame files from `first` on, `count` of them, and the
// first frame that cannot be read, if any.
struct Extraction {
    int first = 0;
    int count = 16;
    std::optional<int> unreadable;
};

// The run of today's extraction: each frame read, then WriteFrameBmp, one
// after another; the first failure ends it.
std::string WrittenInTurn(const Extraction& run, const std::string& prefix) {
    for (int n = run.first; n < run.first + run.count; ++n) {
        if (run.unreadable == n) return "frame " + std::to_string(n) + " cannot be read";
        const platform::PackedFrame frame = MakeFrame(n);
        const auto* pixels = frame.Bytes().data() + frame.Header()->biSize;
        try {
            if (!kelvado::WriteFrameBmp(prefix, pixels, frame.Header(), n))
                return "frame " + std::to_string(n) + " cannot be created";
        } catch (const platform::FileException& error) {
            return "frame " + std::to_string(n) + ": " + error.what();
        }
    }
    return "all written";
}

// The same run through the writer, on `threads` threads.
std::string WrittenSideBySide(const Extraction& run, const std::string& prefix, int threads) {
    kelvado::FrameFileWriter writer(prefix, threads);
    const auto failed = [&](bool ok) -> std::optional<std::string> {
        if (ok) return std::nullopt;
        return "frame " + std::to_string(writer.Failure().frame) + " cannot be created";
    };
    try {
        platform::PackedFrame frame;
        for (int n = run.first; n < run.first + run.count; ++n) {
            if (run.unreadable == n) {
                if (auto outcome = failed(writer.Finish())) return *outcome;
                return "frame " + std::to_string(n) + " cannot be read";
            }
            frame = MakeFrame(n);
            if (auto outcome = failed(writer.Write(n, frame))) return *outcome;
        }
        if (auto outcome = failed(writer.Finish())) return *outcome;
    } catch (const platform::FileException& error) {
        return "frame " + std::to_string(writer.Failure().frame) + ": " + error.what();
    }
    return "all written";
}

// Both runs, each in a fresh file system of `bytes` that `prepare` fills
// first; the end states, in turn and side by side. nullopt: no small file
// system can be made here.
struct EndStates {
    std::string inTurn;
    std::string sideBySide;
};
std::optional<EndStates> BothRuns(std::size_t bytes, const Extraction& run,
                                  const std::function<void(const fs::path&)>& prepare = {},
                                  int threads = 4) {
    const auto body = [&](bool sideBySide) {
        return testing_support::InSmallFileSystem(bytes, [&](const fs::path& dir) {
            if (prepare) prepare(dir);
            const std::string prefix = (dir / "f").string();
            return testing_support::FolderState(dir, sideBySide
                                                         ? WrittenSideBySide(run, prefix, threads)
                                                         : WrittenInTurn(run, prefix));
        });
    };
    std::optional<std::string> inTurn = body(false);
    if (!inTurn) return std::nullopt;
    return EndStates{*inTurn, *body(true)};
}

// A disk that fills up at every page of the run, in an empty folder and in
// one holding some frame files of an earlier run (replaced only in their
// turn, so a run that stops before them leaves them as they were).
TEST(FrameFileWriterTest, AFullDiskAtAnyPointEndsAsTheRunInTurnEnds) {
    const auto earlierRun = [](const fs::path& dir) {
        for (int n : {3, 4, 9, 15})
            std::ofstream(dir / kelvado::FrameFileName("f", n).c_str()) << "old frame " << n;
    };
    std::set<std::string> failures;
    for (const bool earlier : {false, true}) {
        for (std::size_t pages = 1; pages <= 48; ++pages) {
            SCOPED_TRACE(std::to_string(pages) + " pages" + (earlier ? ", an earlier run" : ""));
            const std::optional<EndStates> states =
                BothRuns(pages * kPage, Extraction{},
                         earlier ? earlierRun : std::function<void(const fs::path&)>{});
            if (!states) GTEST_SKIP() << "no small file system can be made here";
            EXPECT_EQ(states->sideBySide, states->inTurn);
            failures.insert(states->inTurn.substr(states->inTurn.rfind('\n') + 1));
        }
    }
    // The disk filled up in many frames, and once not at all.
    EXPECT_GT(failures.size(), 10u);
    EXPECT_TRUE(failures.count("all written"));
}

// A frame that cannot be read ends the run there: the frames before it are
// written first, and a full disk among them is the run's failure.
TEST(FrameFileWriterTest, AFrameThatCannotBeReadEndsTheRunAfterTheFramesBeforeIt) {
    for (std::size_t pages : {2, 9, 14, 20, 64}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        const std::optional<EndStates> states = BothRuns(pages * kPage, Extraction{0, 16, 9});
        if (!states) GTEST_SKIP() << "no small file system can be made here";
        EXPECT_EQ(states->sideBySide, states->inTurn);
    }
    const std::optional<EndStates> roomy = BothRuns(64 * kPage, Extraction{0, 16, 9});
    ASSERT_TRUE(roomy);
    EXPECT_TRUE(roomy->inTurn.ends_with("frame 9 cannot be read")) << roomy->inTurn;
}

// A frame file that cannot be created in the middle of the run: a FIFO, a
// folder, a link into a folder that does not exist. The frames after it are
// not left behind.
TEST(FrameFileWriterTest, AFrameFileThatCannotBeCreatedEndsTheRunThere) {
    const std::function<void(const fs::path&)> obstacles[] = {
        [](const fs::path& dir) { ::mkfifo((dir / "f0005.bmp").c_str(), 0600); },
        [](const fs::path& dir) { fs::create_directory(dir / "f0005.bmp"); },
        [](const fs::path& dir) { fs::create_symlink("missing/x.bmp", dir / "f0005.bmp"); },
    };
    for (const auto& obstacle : obstacles) {
        const std::optional<EndStates> states = BothRuns(256 * kPage, Extraction{}, obstacle);
        if (!states) GTEST_SKIP() << "no small file system can be made here";
        EXPECT_EQ(states->sideBySide, states->inTurn);
        EXPECT_TRUE(states->inTurn.ends_with("frame 5 cannot be created")) << states->inTurn;
    }
}

// A file-size limit (the writers' threads get EFBIG as the caller's does):
// frames 2 and 7 of the run are larger than the limit, or every frame is.
TEST(FrameFileWriterTest, AFileSizeLimitEndsTheRunAtTheFirstFrameOverIt) {
    platform::IgnoreFileSizeSignal();
    const auto frameSize = [](int n) {
        const platform::PackedFrame frame = MakeFrame(n);
        return kelvado::FrameBmp(frame.Bytes().data() + frame.Header()->biSize, frame.Header())
            .Size();
    };
    // Frames n % 5 == 2 are 63 pixels wide; the limit lies just below their files.
    for (const rlim_t limit : {rlim_t{100}, rlim_t(frameSize(2) - 1), rlim_t(frameSize(2) + 1)}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const auto limited = [limit](const fs::path&) {
            rlimit rl{};
            ::getrlimit(RLIMIT_FSIZE, &rl);
            rl.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &rl);
        };
        const std::optional<EndStates> states = BothRuns(256 * kPage, Extraction{}, limited);
        if (!states) GTEST_SKIP() << "no small file system can be made here";
        EXPECT_EQ(states->sideBySide, states->inTurn);
    }
}

// The writer on one thread, on many, and on the caller's: the same files.
TEST(FrameFileWriterTest, EveryWriterCountWritesTheFilesOfTheRunInTurn) {
    for (const int threads : {0, 1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::optional<EndStates> states =
            BothRuns(256 * kPage, Extraction{1000, 24, std::nullopt}, {}, threads);
        if (!states) GTEST_SKIP() << "no small file system can be made here";
        EXPECT_EQ(states->sideBySide, states->inTurn);
        EXPECT_TRUE(states->inTurn.ends_with("all written"));
        EXPECT_NE(states->inTurn.find("f1023.bmp"), std::string::npos);
    }
}

// A frame file that is the clip itself (a link to it) is never written: the
// frames before it are, the clip stays whole, nothing after it is left.
TEST(FrameFileWriterTest, AFrameFileThatIsTheClipIsNotWritten) {
    const testing_support::ScratchDir scratch(TEST_BINARY_DIR);
    const fs::path& dir = scratch.Path();
    const fs::path clip = dir / "clip.avi";
    std::ofstream(clip) << "the clip's bytes";
    fs::create_symlink(clip, dir / "f0006.bmp");
    kelvado::FrameFileWriter writer((dir / "f").string(), 4, clip.string());
    platform::PackedFrame frame;
    bool ok = true;
    for (int n = 0; n < 12 && ok; ++n) {
        frame = MakeFrame(n);
        ok = writer.Write(n, frame);
    }
    if (ok) ok = writer.Finish();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(writer.Failure().isClip);
    EXPECT_EQ(writer.Failure().frame, 6);
    EXPECT_EQ(ReadAll(clip), "the clip's bytes");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"clip.avi", "f0000.bmp", "f0001.bmp", "f0002.bmp",
                                            "f0003.bmp", "f0004.bmp", "f0005.bmp", "f0006.bmp"}));
}

// Stopped midway (as an interrupted run is), the writer leaves the frames
// before the first one not written, complete, and nothing after them.
TEST(FrameFileWriterTest, StopLeavesTheFramesBeforeTheFirstNotWritten) {
    const testing_support::ScratchDir scratch(TEST_BINARY_DIR);
    const fs::path& dir = scratch.Path();
    const std::string prefix = (dir / "f").string();
    std::int64_t kept = 0;
    {
        kelvado::FrameFileWriter writer(prefix, 4);
        platform::PackedFrame frame;
        for (int n = 0; n < 40; ++n) {
            frame = MakeFrame(n);
            ASSERT_TRUE(writer.Write(n, frame));
        }
        kept = writer.Stop();
    }
    EXPECT_GE(kept, 40 - 6) << "at most the frames in the slots are not written";
    std::set<std::int64_t> frames;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename();
        frames.insert(std::stoll(name.substr(1, 4)));
        const platform::PackedFrame frame = MakeFrame(std::stoi(name.substr(1, 4)));
        EXPECT_EQ(entry.file_size(),
                  kelvado::FrameBmp(frame.Bytes().data() + frame.Header()->biSize, frame.Header())
                      .Size());
    }
    std::set<std::int64_t> expected;
    for (std::int64_t n = 0; n < kept; ++n) expected.insert(n);
    EXPECT_EQ(frames, expected);
}

}  // namespace
