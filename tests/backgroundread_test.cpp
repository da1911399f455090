// Parts of a file read on the background thread: read from the start on, as the
// file was then, whatever happens to it later; parts past its end; reads given
// up while queued, while being read and after, whose buffers come back as spares.
#include "io/backgroundread.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "samples/writefile.h"
#include "tests/support/scratchdir.h"

namespace {

namespace fs = std::filesystem;
using platform::BackgroundRead;
using platform::ByteBuffer;
using platform::FilePart;

std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = std::uint8_t(i * 7 + seed + i / 251);
    return bytes;
}

platform::UniqueFd OpenToRead(const fs::path& path) {
    return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

ByteBuffer Buffer(std::size_t size) {
    return {std::make_unique_for_overwrite<std::uint8_t[]>(size), size};
}

TEST(BackgroundRead, ReadsThePartsFromTheStartOnAsTheFileWasThen) {
    const testing_support::ScratchDir dir(TEST_BINARY_DIR);
    const fs::path path = dir.Path() / "file";
    const std::vector<std::uint8_t> before = Bytes(300000, 1);
    ASSERT_TRUE(samples::WriteFileBytes(path.string(), before));
    ByteBuffer buffer = Buffer(400000);
    std::uint8_t* out = buffer.bytes.get();
    // A part in pieces, one that the file ends inside, one past its end.
    const std::vector<FilePart> parts = {
        {10, out, 200000}, {250000, out + 200000, 100000}, {320000, out + 300000, 1000}};
    platform::UniqueFd file = OpenToRead(path);
    const int fd = file.Get();
    const std::shared_ptr<BackgroundRead> read = BackgroundRead::Start(std::move(file), parts);

    // Read without being waited for: the file is closed once it is.
    for (int i = 0; i < 20000 && ::fcntl(fd, F_GETFD) != -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(::fcntl(fd, F_GETFD), -1) << "the parts were not read";
    ASSERT_TRUE(samples::WriteFileBytes(path.string(), Bytes(400000, 2)));

    const std::span<const std::int64_t> got = read->Wait();
    EXPECT_EQ(std::vector(got.begin(), got.end()), (std::vector<std::int64_t>{200000, 50000, 0}));
    EXPECT_TRUE(std::equal(out, out + 200000, before.begin() + 10));
    EXPECT_TRUE(std::equal(out + 200000, out + 250000, before.begin() + 250000));
}

// The spares: the largest first, two at most, none too large to be worth it.
// Then reads given up at once (some still queued behind the others, some being
// read) and after they were read: each buffer becomes a spare only once nothing
// reads into it any more (the sanitizers and valgrind see a write into a freed
// one).
TEST(BackgroundRead, ReadsGivenUpHandTheirBuffersOnAsSpares) {
    while (platform::TakeSpare().bytes) {
    }
    for (const std::size_t size : {1000, 3000, 2000}) platform::KeepSpare(Buffer(size));
    platform::KeepSpare(Buffer((std::size_t{64} << 20) + 1));
    EXPECT_EQ(platform::TakeSpare().size, 3000u);
    EXPECT_EQ(platform::TakeSpare().size, 2000u);
    EXPECT_FALSE(platform::TakeSpare().bytes);

    const testing_support::ScratchDir dir(TEST_BINARY_DIR);
    const fs::path path = dir.Path() / "file";
    constexpr std::size_t kSize = std::size_t{4} << 20;
    ASSERT_TRUE(samples::WriteFileBytes(path.string(), Bytes(kSize, 3)));
    for (int i = 0; i < 8; ++i) {
        ByteBuffer buffer = Buffer(kSize);
        const std::vector<FilePart> parts = {{0, buffer.bytes.get(), std::int64_t(kSize)}};
        const std::shared_ptr<BackgroundRead> read = BackgroundRead::Start(OpenToRead(path), parts);
        if (i == 0) read->Wait();
        read->Abandon(std::move(buffer));
    }
    ByteBuffer spare;
    for (int i = 0; i < 20000 && !(spare = platform::TakeSpare()).bytes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(spare.size, kSize);
}

}  // namespace
