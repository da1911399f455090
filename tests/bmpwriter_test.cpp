#include "extractor/bmpwriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "io/file.h"
#include "tests/support/smallfs.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A packed frame: header, then a patterned colour table and rows, then a tail
// of bytes that must not reach the file.
struct PackedFrame {
    platform::BITMAPINFOHEADER header{};
    std::vector<std::uint8_t> data;

    PackedFrame(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t clrUsed,
                std::size_t dataSize) {
        header.biSize = platform::kBmpInfoHeaderSize;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = bits;
        header.biClrUsed = clrUsed;
        header.biXPelsPerMeter = 0x01020304;
        data.resize(dataSize + 64, 0xEE);
        for (std::size_t i = 0; i < dataSize; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
};

class BmpWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("bmpwriter_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        prefix_ = (dir_ / "f").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string prefix_;
};

TEST(FrameFileNameTest, FormatsPrefixAndAtLeastFourDigits) {
    struct Row {
        const char* prefix;
        std::int32_t frame;
        const char* name;
    };
    const Row rows[] = {
        {"C:\\out\\clip", 7, "C:\\out\\clip0007.bmp"},
        {"C:\\out\\clip", 12345, "C:\\out\\clip12345.bmp"},
        {"", 0, "0000.bmp"},
        {"out/f", 9999, "out/f9999.bmp"},
        {"100%s%d%", 3, "100%s%d%0003.bmp"},  // percent signs are plain text
        {"f", -5, "f-005.bmp"},
        {"f", INT32_MIN, "f-2147483648.bmp"},
        {"f", INT32_MAX, "f2147483647.bmp"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(kelvado::FrameFileName(row.prefix, row.frame), row.name)
            << row.prefix << " " << row.frame;
    }
}

TEST_F(BmpWriterTest, WritesHeadersTableAndRowsForEachDepth) {
    struct Row {
        std::int32_t width, height;
        std::uint16_t bits;
        std::uint32_t clrUsed;
        std::uint32_t offBits, imageSize;
    };
    const Row rows[] = {
        {320, 240, 24, 0, 54, 230400},    // file of 230454 bytes
        {160, 120, 8, 0, 1078, 19200},    // file of 20278 bytes
        {160, 120, 8, 256, 1078, 19200},  //
        {160, 120, 8, 16, 118, 19200},    // 64-byte colour table
        {33, 5, 4, 0, 118, 5 * 20},       // 4-bit rows: 17 bytes padded to 20
        {33, 5, 1, 0, 62, 5 * 8},         // 1-bit rows: 5 bytes padded to 8
        {321, 2, 24, 0, 54, 1928},        // 963-byte rows padded to 964
        {3, -2, 32, 0, 54, 24},           // top-down: rows counted by magnitude
    };
    int frame = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.width << "x" << row.height << "x" << row.bits
                                          << " clrUsed " << row.clrUsed);
        const std::size_t payload = row.offBits - 54 + row.imageSize;
        PackedFrame packed(row.width, row.height, row.bits, row.clrUsed, payload);
        ASSERT_TRUE(kelvado::WriteFrameBmp(prefix_, packed.data.data(), &packed.header, frame));

        const auto bytes = ReadAll(kelvado::FrameFileName(prefix_, frame++));
        ASSERT_EQ(bytes.size(), row.offBits + row.imageSize);
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(Le32(bytes, 2), bytes.size());
        EXPECT_EQ(Le32(bytes, 6), 0u);
        EXPECT_EQ(Le32(bytes, 10), row.offBits);
        EXPECT_EQ(std::memcmp(bytes.data() + 14, &packed.header, 40), 0);
        EXPECT_EQ(std::memcmp(bytes.data() + 54, packed.data.data(), payload), 0);
    }
}

TEST_F(BmpWriterTest, ReplacesAnExistingFile) {
    const std::string name = kelvado::FrameFileName(prefix_, 1);
    std::ofstream(name) << std::string(100000, 'x');
    PackedFrame packed(4, 1, 24, 0, 12);
    ASSERT_TRUE(kelvado::WriteFrameBmp(prefix_, packed.data.data(), &packed.header, 1));
    EXPECT_EQ(fs::file_size(name), 54u + 12u);
}

TEST_F(BmpWriterTest, MissingFolderGivesFalseAndNoFile) {
    PackedFrame packed(4, 1, 24, 0, 12);
    const std::string prefix = (dir_ / "missing" / "f").string();
    EXPECT_FALSE(kelvado::WriteFrameBmp(prefix, packed.data.data(), &packed.header, 0));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(BmpWriterTest, FullDiskThrowsNamingTheFullPathAndKeepsThePartialFile) {
    // A disk of one page and a frame of just over three; a relative prefix shows that the
    // message names the absolute path as opened.
    const std::optional<std::string> result =
        testing_support::InSmallFileSystem(4096, [](const fs::path& dir) {
            fs::current_path(dir);
            PackedFrame packed(64, 64, 24, 0, 64 * 64 * 3);
            std::string outcome = "no exception";
            try {
                kelvado::WriteFrameBmp("f", packed.data.data(), &packed.header, 3);
            } catch (const platform::FileException& e) {
                outcome =
                    std::string(e.what()) + "|" +
                    (e.GetCause() == platform::FileException::Cause::kDiskFull ? "full" : "other");
            }
            return outcome + "|" + std::to_string(fs::file_size(dir / "f0003.bmp")) + "|" +
                   dir.string();
        });
    if (!result) GTEST_SKIP() << "no small file system can be made here";
    const std::string dir = result->substr(result->rfind('|') + 1);
    EXPECT_EQ(*result, "Disk full while accessing " + dir + "/f0003.bmp.|full|4096|" + dir);
}

// A frame file that exists as a FIFO or links to a device is not a file the
// run can write: it cannot be created, and nothing waits for a reader.
TEST_F(BmpWriterTest, FifoOrDeviceAsFrameFileCannotBeCreated) {
    ASSERT_EQ(::mkfifo((dir_ / "f0000.bmp").c_str(), 0600), 0);
    fs::create_symlink("/dev/full", dir_ / "f0001.bmp");
    PackedFrame packed(4, 1, 24, 0, 12);
    EXPECT_FALSE(kelvado::WriteFrameBmp(prefix_, packed.data.data(), &packed.header, 0));
    EXPECT_FALSE(kelvado::WriteFrameBmp(prefix_, packed.data.data(), &packed.header, 1));
}

}  // namespace

// The first frame of a range whose file is the clip: the clip named as a frame
// file, or a symbolic or hard link to it named so. Names that no frame number
// gives ("%04d": f003.bmp, f00003.bmp) and frames outside the range are not.
TEST_F(BmpWriterTest, FrameFileOfClipFindsTheClipByNameAndByLink) {
    const fs::path clip = dir_ / "clip.avi";
    std::ofstream(clip) << "a clip";
    struct Row {
        const char* what;
        std::vector<std::string> links;  // names under dir_ that lead to the clip
        std::int32_t first;
        std::int32_t last;
        std::optional<std::int32_t> found;
    };
    const Row rows[] = {
        {"none", {}, 0, 100, std::nullopt},
        {"a symbolic link", {"s:f0003.bmp"}, 0, 5, 3},
        {"a hard link", {"h:f0007.bmp"}, 0, 10, 7},
        {"before the range", {"s:f0003.bmp"}, 4, 10, std::nullopt},
        {"after the range", {"s:f0012.bmp"}, 0, 11, std::nullopt},
        {"the first of two", {"h:f0009.bmp", "s:f0004.bmp"}, 0, 2147483647, 4},
        {"five digits", {"s:f12345.bmp"}, 12000, 13000, 12345},
        {"names of no frame",
         {"s:f003.bmp", "s:f00003.bmp", "s:g0003.bmp", "s:f0003.BMP"},
         0,
         10,
         std::nullopt},
        {"negative frames are never written", {"s:f0000.bmp"}, -5, -1, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const std::string& link : row.links) {
            const fs::path name = dir_ / link.substr(2);
            if (link[0] == 's')
                fs::create_symlink(clip, name);
            else
                fs::create_hard_link(clip, name);
        }
        EXPECT_EQ(kelvado::FrameFileOfClip(prefix_, clip.string(), row.first, row.last), row.found);
        for (const std::string& link : row.links) fs::remove(dir_ / link.substr(2));
    }
    // The clip itself under a frame file's name, found by a prefix that names
    // only its folder, and a folder that does not exist.
    fs::rename(clip, dir_ / "0042.bmp");
    EXPECT_EQ(kelvado::FrameFileOfClip(dir_.string() + "/", (dir_ / "0042.bmp").string(), 0, 99),
              42);
    EXPECT_EQ(kelvado::FrameFileOfClip((dir_ / "missing" / "f").string(),
                                       (dir_ / "0042.bmp").string(), 0, 99),
              std::nullopt);
}
