// The BMP frame writer beside the least a program can do to put the same
// bytes into a file: open with truncation, one write, close. Both write a
// 640 x 480, 24-bit frame over and over into the same files of a temporary
// folder, so the figures are the system calls and copies of one frame file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "extractor/bmpwriter.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kImageSize = kWidth * kHeight * 3;
// Files written in turn, so that one file is not always rewritten hot.
constexpr int kFiles = 16;

struct Fixture {
    fs::path dir;
    platform::BITMAPINFOHEADER header{};
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kImageSize, 0x5A);
    std::vector<std::uint8_t> whole;  // the finished file, for the baseline

    Fixture() {
        dir = fs::temp_directory_path() / ("bmpwriter_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        header.biSize = platform::kBmpInfoHeaderSize;
        header.biWidth = kWidth;
        header.biHeight = kHeight;
        header.biPlanes = 1;
        header.biBitCount = 24;
        kelvado::WriteFrameBmp((dir / "f").string(), pixels.data(), &header, 0);
        whole.resize(fs::file_size(kelvado::FrameFileName((dir / "f").string(), 0)));
        const int fd = ::open(kelvado::FrameFileName((dir / "f").string(), 0).c_str(), O_RDONLY);
        if (fd < 0 || ::read(fd, whole.data(), whole.size()) != static_cast<ssize_t>(whole.size()))
            std::abort();
        ::close(fd);
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_WriteFrameBmp(benchmark::State& state) {
    Fixture& f = TheFixture();
    const std::string prefix = (f.dir / "w").string();
    int i = 0;
    for (auto _ : state) {
        if (!kelvado::WriteFrameBmp(prefix, f.pixels.data(), &f.header, i++ % kFiles))
            state.SkipWithError("cannot write");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.whole.size()));
}
BENCHMARK(BM_WriteFrameBmp)->Unit(benchmark::kMicrosecond);

void BM_PlainWriteBaseline(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::vector<std::string> names;
    for (int n = 0; n < kFiles; ++n)
        names.push_back(kelvado::FrameFileName((f.dir / "b").string(), n));
    int i = 0;
    for (auto _ : state) {
        const int fd = ::open(names[i++ % kFiles].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 ||
            ::write(fd, f.whole.data(), f.whole.size()) != static_cast<ssize_t>(f.whole.size()))
            state.SkipWithError("cannot write");
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(f.whole.size()));
}
BENCHMARK(BM_PlainWriteBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
