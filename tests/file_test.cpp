#include "io/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/filesizesignal.h"
#include "io/uniquefd.h"

namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::FileException;
using Bytes = std::span<const std::uint8_t>;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes Of(const std::string& text) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = fs::temp_directory_path() /
                ("file_test_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove(path_);
    }
    void TearDown() override { fs::remove(path_); }

    fs::path path_;
};

TEST_F(FileTest, GatherWriteKeepsOrderAcrossManyAndEmptyPieces) {
    // More pieces than one system call takes, with empty ones between.
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) texts.push_back(i % 3 == 0 ? "" : std::to_string(i) + ",");
    std::string expected;
    for (const auto& t : texts) expected += t;

    File file;
    ASSERT_TRUE(file.Open(path_.string()));
    EXPECT_EQ(file.GetFilePath(), path_.string());
    std::vector<Bytes> pieces;
    for (const auto& t : texts) pieces.push_back(Of(t));
    file.Write(pieces);
    file.Write("end", 3);
    file.Close();
    file.Close();  // a second close does nothing
    EXPECT_EQ(ReadAll(path_), expected + "end");
}

TEST_F(FileTest, FileHeldByAnotherWriterIsNeitherOpenedNorTruncated) {
    std::ofstream(path_) << "kept";
    const int holder = ::open(path_.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    File file;
    EXPECT_FALSE(file.Open(path_.string()));
    EXPECT_FALSE(file.IsOpen());
    ::close(holder);
    EXPECT_EQ(ReadAll(path_), "kept");
    // Once released, the same file opens and is truncated.
    ASSERT_TRUE(file.Open(path_.string()));
    file.Close();
    EXPECT_EQ(fs::file_size(path_), 0u);
}

TEST_F(FileTest, FailedWriteKeepsWhatWasWrittenAndNamesTheCause) {
    // A file size limit makes the system take part of the write and refuse
    // the rest (EFBIG) without filling a disk, once the signal it raises is
    // ignored as the programs ignore it.
    constexpr rlim_t kLimit = 1000;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    platform::IgnoreFileSizeSignal();
    rlimit limited = saved;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    std::string message;
    FileException::Cause cause = FileException::Cause::kDiskFull;
    {
        File file;
        const std::string big(3000, 'b');
        if (file.Open(path_.string())) {
            try {
                file.Write({Of("head"), Of(big)});
            } catch (const FileException& e) {
                message = e.what();
                cause = e.GetCause();
            }
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(cause, FileException::Cause::kGeneric);
    EXPECT_EQ(message, "An error occurred while accessing " + path_.string() + ": " +
                           std::strerror(EFBIG) + ".");
    EXPECT_EQ(fs::file_size(path_), kLimit);
}

// A frame file must be a regular file: a FIFO (with or without a reader) or a
// device is refused at once, and the open never waits.
TEST_F(FileTest, FifoOrDeviceIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    File file;
    EXPECT_FALSE(file.Open(path_.string()));  // no reader: would wait forever
    const platform::UniqueFd reader(::open(path_.c_str(), O_RDONLY | O_NONBLOCK));
    ASSERT_TRUE(reader.Valid());
    EXPECT_FALSE(file.Open(path_.string()));
    EXPECT_FALSE(file.Open("/dev/null"));
    EXPECT_FALSE(file.IsOpen());
}

TEST(FileExceptionTest, MessagesNameCauseAndPath) {
    struct Row {
        int osError;
        FileException::Cause cause;
        const char* message;
    };
    const Row rows[] = {
        {ENOSPC, FileException::Cause::kDiskFull, "Disk full while accessing /d/f.bmp."},
        {EDQUOT, FileException::Cause::kDiskFull, "Disk full while accessing /d/f.bmp."},
        {EROFS, FileException::Cause::kAccessDenied, "Access denied while accessing /d/f.bmp."},
        {EIO, FileException::Cause::kHardIo,
         "A hardware I/O error occurred while accessing /d/f.bmp."},
        {EBADF, FileException::Cause::kNotOpen, "File not open while accessing /d/f.bmp."},
    };
    for (const Row& row : rows) {
        const FileException e(FileException::CauseOf(row.osError), row.osError, "/d/f.bmp");
        EXPECT_EQ(e.GetCause(), row.cause) << row.osError;
        EXPECT_STREQ(e.what(), row.message);
    }
}

TEST(FileClosedTest, WriteWithoutOpenFileThrows) {
    File file;
    EXPECT_THROW(file.Write("x", 1), FileException);
}

}  // namespace
