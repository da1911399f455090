// The animation file reader: whole frames, a partial last frame, empty files,
// files that cannot be read, files that are no animation, and frames read on
// demand from a file far larger than memory.
#include "animation/anifile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/anifixture.h"

namespace {

namespace fs = std::filesystem;
using animation::AniFile;
using animation::AnimationError;
using animation::FrameBytes;
using testing_support::PackFrame;
using testing_support::WriteAni;

class AniFileTest : public testing::Test {
  protected:
    // Frame i: every cell has colour (i + x + y) mod 16, so no two of the first
    // 16 frames are equal.
    static FrameBytes Frame(int i) {
        return PackFrame([i](int x, int y) { return (i + x + y) % 16; });
    }

    // The message of the AnimationError that `action` throws.
    template <typename Action>
    static std::string ErrorOf(Action action) {
        try {
            action();
        } catch (const AnimationError& error) {
            return error.what();
        }
        return "(no error)";
    }

    const testing_support::ScratchDir scratch_{TEST_BINARY_DIR};
    const fs::path dir_ = scratch_.Path();
};

TEST_F(AniFileTest, CountsWholeFramesAndReadsEach) {
    const struct {
        int frames;
        std::size_t tail;
    } cases[] = {{0, 0}, {1, 0}, {3, 0}, {3, 1000}, {0, 1000}, {2, 2047}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames and " + std::to_string(c.tail) + " bytes");
        std::vector<FrameBytes> frames;
        for (int i = 0; i < c.frames; ++i) frames.push_back(Frame(i));
        const fs::path path = dir_ / "a.ani";
        WriteAni(path, frames, c.tail);

        const AniFile file(path.string());
        EXPECT_EQ(file.Path(), path.string());
        EXPECT_EQ(file.FrameCount(), c.frames);
        EXPECT_EQ(file.PartialBytes(), static_cast<std::int64_t>(c.tail));
        // Read back to front: each read stands on its own.
        for (int i = c.frames - 1; i >= 0; --i) {
            FrameBytes got{};
            file.ReadFrame(i, got);
            EXPECT_EQ(got, frames[static_cast<std::size_t>(i)]) << "frame " << i;
        }
        // The partial frame is never read as a frame.
        FrameBytes got{};
        EXPECT_THROW(file.ReadFrame(c.frames, got), AnimationError);
        EXPECT_THROW(file.ReadFrame(-1, got), AnimationError);
    }
}

TEST_F(AniFileTest, FilesThatCannotBeOpenedSayWhy) {
    fs::create_directories(dir_ / "folder.ani");
    WriteAni(dir_ / "plain", {Frame(0)});
    ASSERT_EQ(::mkfifo((dir_ / "pipe.ani").c_str(), 0600), 0);
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"missing.ani", "%: Cannot open file (No such file or directory)."},
        {"folder.ani", "%: A folder, not an animation file."},
        {"plain/inside.ani", "%: Cannot open file (Not a directory)."},
        // Opened without waiting for a writer, and refused.
        {"pipe.ani", "%: Not a regular file, so no animation file."},
    };
    for (const auto& c : cases) {
        const std::string path = (dir_ / c.name).string();
        std::string want = c.message;
        want.replace(want.find('%'), 1, path);
        EXPECT_EQ(ErrorOf([&] { AniFile file(path); }), want);
    }
}

TEST_F(AniFileTest, UnreadableFileSaysPermissionDenied) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const fs::path path = dir_ / "locked.ani";
    WriteAni(path, {Frame(0)});
    fs::permissions(path, fs::perms::none);
    EXPECT_EQ(ErrorOf([&] { AniFile file(path.string()); }),
              path.string() + ": Cannot open file (Permission denied).");
}

TEST_F(AniFileTest, FileCutShortAfterOpeningFailsTheRead) {
    const fs::path path = dir_ / "cut.ani";
    WriteAni(path, {Frame(0), Frame(1), Frame(2)});
    const AniFile file(path.string());
    fs::resize_file(path, 2048 + 100);
    FrameBytes got{};
    file.ReadFrame(0, got);
    EXPECT_EQ(got, Frame(0));
    EXPECT_EQ(
        ErrorOf([&] { file.ReadFrame(1, got); }),
        path.string() + ": Cannot read frame 1: the file has become shorter since it was opened.");
}

// Every frame holds zero in bytes 1000-1023 and 2024-2047. A file that does
// not there (a video given as an animation) is refused when it opens, by its
// first frame, its last, or the start of a frame at its end; a frame between
// them when it is read.
TEST_F(AniFileTest, FilesWhosePaddingIsNotZeroAreNoAnimation) {
    const auto with = [](FrameBytes frame, std::size_t at) {
        frame[at] = 0x01;
        return frame;
    };
    const std::string rule =
        ": Not an animation file: bytes 1000-1023 and 2024-2047 of each 2048-byte frame are "
        "zero, but not in ";
    const struct {
        std::string name;
        std::vector<FrameBytes> frames;
        std::size_t tail;    // bytes of a frame after the whole ones
        std::size_t tailAt;  // a byte of the tail set, or 0
        std::string which;
    } cases[] = {
        {"first byte of padding", {with(Frame(0), 1000), Frame(1)}, 0, 0, "frame 0"},
        {"last byte of the first half", {with(Frame(0), 1023)}, 0, 0, "frame 0"},
        {"last frame's last byte", {Frame(0), Frame(1), with(Frame(2), 2047)}, 0, 0, "frame 2"},
        {"second half of the last frame", {Frame(0), with(Frame(1), 2024)}, 0, 0, "frame 1"},
        {"the partial frame", {Frame(0)}, 1500, 1010, "the partial frame at its end"},
        {"the partial frame alone", {}, 1001, 1000, "the partial frame at its end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / "a.ani";
        WriteAni(path, c.frames, c.tail);
        if (c.tailAt != 0) {
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(c.frames.size() * 2048 + c.tailAt));
            file.put('\x40');
        }
        EXPECT_EQ(ErrorOf([&] { AniFile file(path.string()); }),
                  path.string() + rule + c.which + ".");
    }

    // A frame between the first and the last is checked when it is read; the
    // others still read.
    const fs::path path = dir_ / "middle.ani";
    WriteAni(path, {Frame(0), with(Frame(1), 2030), Frame(2)});
    const AniFile file(path.string());
    FrameBytes got{};
    EXPECT_EQ(ErrorOf([&] { file.ReadFrame(1, got); }), path.string() + rule + "frame 1.");
    file.ReadFrame(2, got);
    EXPECT_EQ(got, Frame(2));

    // Bytes of pixels may hold anything, and a partial frame that ends before
    // its padding anything at all.
    const fs::path loud = dir_ / "loud.ani";
    WriteAni(loud, {PackFrame([](int, int) { return 15; })});
    {
        std::ofstream tail(loud, std::ios::binary | std::ios::app);
        tail << std::string(999, '\xFF');
    }
    const AniFile open(loud.string());
    EXPECT_EQ(open.FrameCount(), 1);
    EXPECT_EQ(open.PartialBytes(), 999);
}

// A sparse file of 6 GB: over 3 million frames, found by their 64-bit offsets
// and read one at a time, whatever the length.
TEST_F(AniFileTest, HugeFileReadsFramesOnDemand) {
    const fs::path path = dir_ / "huge.ani";
    constexpr std::int64_t kFrames = 3 * 1024 * 1024;
    WriteAni(path, {});
    fs::resize_file(path, static_cast<std::uintmax_t>(kFrames) * 2048 + 7);
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const FrameBytes last = Frame(5);
        ASSERT_EQ(::pwrite(fd, last.data(), last.size(), (kFrames - 1) * 2048),
                  static_cast<ssize_t>(last.size()));
        ::close(fd);
    }
    const AniFile file(path.string());
    EXPECT_EQ(file.FrameCount(), kFrames);
    EXPECT_EQ(file.PartialBytes(), 7);

    // Two threads read at once (the player shows frames while an export runs).
    FrameBytes first{};
    FrameBytes last{};
    std::thread other([&] { file.ReadFrame(0, first); });
    file.ReadFrame(kFrames - 1, last);
    other.join();
    EXPECT_EQ(first, FrameBytes{});
    EXPECT_EQ(last, Frame(5));
}

}  // namespace
