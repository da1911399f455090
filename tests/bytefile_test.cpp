#include "io/bytefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "io/filesizesignal.h"
#include "io/uniquefd.h"
#include "tests/support/smallfs.h"

namespace {

namespace fs = std::filesystem;
using platform::ByteFile;
using platform::IoError;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> Ramp(std::size_t n, std::uint8_t start) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(start + i);
    return bytes;
}

// The message of the IoError that `op` throws, or "" when it throws none.
template <typename Op>
std::string IoMessage(Op op) {
    try {
        op();
    } catch (const IoError& e) {
        return e.what();
    }
    return "";
}

class ByteFileTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(TEST_BINARY_DIR) /
               ("bytefile_" +
                std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(ByteFileTest, WritesBytesInOrderAndTruncatesOnRewrite) {
    const fs::path path = dir_ / "out.ani";
    {
        std::ofstream old(path, std::ios::binary);
        old << std::string(5000, 'x');
    }
    ByteFile file;
    file.Rewrite(path.string());
    EXPECT_TRUE(file.IsOpen());
    file.Write(std::uint8_t{0x6E});
    const std::vector<std::uint8_t> block = Ramp(300, 1);
    file.Write(block);
    file.Write(std::uint8_t{0x20});
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    std::vector<std::uint8_t> want(block.size() + 2);
    want.front() = 0x6E;
    std::copy(block.begin(), block.end(), want.begin() + 1);
    want.back() = 0x20;
    EXPECT_EQ(ReadAll(path), want);

    // A run that writes nothing leaves an empty file.
    file.Rewrite(path.string());
    file.Close();
    EXPECT_EQ(fs::file_size(path), 0u);
}

// A file that cannot be created says so at its first checked operation only:
// at the first byte "File access denied", whatever the reason; at a close with
// no byte written, "file not open".
TEST_F(ByteFileTest, FailedOpenReportsAtFirstCheckedOperation) {
    const struct {
        const char* what;
        fs::path path;
    } causes[] = {
        {"missing folder", dir_ / "no such folder" / "out.ani"},
        {"a folder", dir_},
        {"empty name", ""},
    };
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.what);
        ByteFile file;
        file.Rewrite(cause.path.string());  // does not throw
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(IoMessage([&] { file.Write(std::uint8_t{0}); }), "File access denied");

        ByteFile unwritten;
        unwritten.Rewrite(cause.path.string());
        EXPECT_EQ(IoMessage([&] { unwritten.Close(); }), "I/O error 103");
    }
    EXPECT_FALSE(fs::exists(dir_ / "no such folder"));

    // The next run on a good name works again.
    ByteFile file;
    file.Rewrite((dir_ / "missing" / "x").string());
    file.Rewrite((dir_ / "good.ani").string());
    file.Write(std::uint8_t{7});
    file.Close();
    EXPECT_EQ(ReadAll(dir_ / "good.ani"), std::vector<std::uint8_t>{7});
}

TEST_F(ByteFileTest, NeverOpenedFileIsNotOpen) {
    ByteFile file;
    EXPECT_EQ(IoMessage([&] { file.Write(std::uint8_t{0}); }), "I/O error 103");
    EXPECT_EQ(IoMessage([&] { file.Close(); }), "I/O error 103");
    // Closing twice is the same mistake.
    file.Rewrite((dir_ / "once.ani").string());
    file.Close();
    EXPECT_EQ(IoMessage([&] { file.Close(); }), "I/O error 103");
}

// The system refusing a write on a full disk (ENOSPC) is an error code, not a
// short count; the close after it succeeds.
TEST_F(ByteFileTest, RefusedWriteReportsSystemCode) {
    const std::optional<std::string> messages =
        testing_support::InSmallFileSystem(4096, [](const fs::path& dir) {
            std::ofstream(dir / "filler", std::ios::binary) << std::string(4096, 'f');
            ByteFile file;
            file.Rewrite((dir / "out.ani").string());
            const std::vector<std::uint8_t> frame(2048, 0x11);
            std::string messages = IoMessage([&] { file.Write(std::uint8_t{1}); }) + "|";
            messages += IoMessage([&] { file.Write(frame); }) + "|";
            return messages + IoMessage([&] { file.Close(); });
        });
    if (!messages) GTEST_SKIP() << "no small file system can be made here";
    const std::string code = "I/O error " + std::to_string(ENOSPC);
    EXPECT_EQ(*messages, code + "|" + code + "|");
}

// A FIFO or a device is no animation file: it fails like a file that cannot be
// created, at the first checked operation, and the open never waits for a
// reader, also when the FIFO has one.
TEST_F(ByteFileTest, FifoOrDeviceFailsLikeAFileThatCannotBeCreated) {
    const fs::path fifo = dir_ / "out.ani";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const platform::UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.Valid());
    for (const fs::path& path : {fifo, fs::path("/dev/null")}) {
        SCOPED_TRACE(path);
        ByteFile file;
        file.Rewrite(path.string());
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(IoMessage([&] { file.Write(std::uint8_t{0}); }), "File access denied");
        ByteFile unwritten;
        unwritten.Rewrite(path.string());
        EXPECT_EQ(IoMessage([&] { unwritten.Close(); }), "I/O error 103");
    }
    const fs::path lonely = dir_ / "lonely.ani";
    ASSERT_EQ(::mkfifo(lonely.c_str(), 0600), 0);
    ByteFile file;
    file.Rewrite(lonely.string());  // no reader: would wait forever without O_NONBLOCK
    EXPECT_EQ(IoMessage([&] { file.Write(std::uint8_t{0}); }), "File access denied");
}

// A file-size limit makes the system take only part of a write: that part stays
// in the file and the write reports "Disk full"; the next write, with no room
// at all, is refused with the system's code. The signal the limit raises is
// ignored as the programs ignore it, by the same call.
TEST_F(ByteFileTest, ShortWriteIsDiskFullAndKeepsWhatWasWritten) {
    constexpr rlim_t kLimit = 3000;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    platform::IgnoreFileSizeSignal();
    rlimit limited = saved;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    const fs::path path = dir_ / "full.ani";
    const std::vector<std::uint8_t> first = Ramp(2048, 0);
    const std::vector<std::uint8_t> second = Ramp(2048, 100);
    ByteFile file;
    file.Rewrite(path.string());
    const std::string firstMessage = IoMessage([&] { file.Write(first); });
    const std::string secondMessage = IoMessage([&] { file.Write(second); });
    const std::string thirdMessage = IoMessage([&] { file.Write(std::uint8_t{0}); });
    const std::string closeMessage = IoMessage([&] { file.Close(); });

    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(firstMessage, "");
    EXPECT_EQ(secondMessage, "Disk full");
    EXPECT_EQ(thirdMessage, "I/O error " + std::to_string(EFBIG));
    EXPECT_EQ(closeMessage, "");
    std::vector<std::uint8_t> want = first;
    want.insert(want.end(), second.begin(), second.begin() + (kLimit - first.size()));
    EXPECT_EQ(ReadAll(path), want);
}

}  // namespace
