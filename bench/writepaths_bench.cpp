// What writing the frame files costs the system, whatever the extractor does:
// 1000 files of a 640 x 480 frame (or 300 of 1920 x 1080) written one after
// another into a fresh folder, from one buffer that stays in the cache, from
// buffers that do not, in 256 KB pieces, and moved from a clip file inside the
// kernel with copy_file_range (after one read of the clip into the page cache).
// The extractor's writer cannot go below the fastest of them.
//
//   writepaths_bench <folder> [benchmark flags]   the folder: in tmpfs, or on the disk
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "io/uniquefd.h"

namespace {

namespace fs = std::filesystem;

fs::path folder;

// A 640 x 480 and a 1920 x 1080 frame file at 24 bits: header and rows.
constexpr std::size_t kSmall = 54 + 640 * 480 * 3;
constexpr std::size_t kLarge = 54 + 1920 * 1080 * 3;
// Buffers that the writes go through in turn: more than the caches hold.
constexpr int kColdBuffers = 16;
constexpr std::size_t kPiece = 256 * 1024;

enum class Path { kHotBuffer, kColdBuffers, kPieces, kCopyFileRange };

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::size_t piece) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::write(fd, data + done, std::min(piece, size - done));
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void BM_Write(benchmark::State& state, Path path, std::size_t size, int files) {
    std::vector<std::vector<std::uint8_t>> buffers(path == Path::kColdBuffers ? kColdBuffers : 1,
                                                   std::vector<std::uint8_t>(size, 0x5A));
    const fs::path clip = folder / "writepaths_clip";
    if (path == Path::kCopyFileRange) {
        platform::UniqueFd out(::open(clip.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        for (int i = 0; i < kColdBuffers; ++i) WriteAll(out.Get(), buffers[0].data(), size, size);
    }
    const platform::UniqueFd in(::open(clip.c_str(), O_RDONLY));
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = folder / "writepaths_out";
        fs::remove_all(out);
        fs::create_directories(out);
        ::sync();
        state.ResumeTiming();
        for (int i = 0; i < files; ++i) {
            std::string name = out.string();
            name.append("/f").append(std::to_string(i)).append(".bmp");
            platform::UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
            bool ok = fd.Valid();
            if (path == Path::kCopyFileRange) {
                off_t from = static_cast<off_t>((i % kColdBuffers) * size);
                for (std::size_t done = 0; ok && done < size;) {
                    const ssize_t moved =
                        ::copy_file_range(in.Get(), &from, fd.Get(), nullptr, size - done, 0);
                    ok = moved > 0;
                    done += ok ? static_cast<std::size_t>(moved) : 0;
                }
            } else {
                const auto& buffer = buffers[static_cast<std::size_t>(i) % buffers.size()];
                ok = ok &&
                     WriteAll(fd.Get(), buffer.data(), size, path == Path::kPieces ? kPiece : size);
            }
            if (!ok) {
                state.SkipWithError("write failed");
                return;
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(folder / "writepaths_out", ignored);
    fs::remove(clip, ignored);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size) * files);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: writepaths_bench <folder> [benchmark flags]\n");
        return 2;
    }
    folder = argv[1];
    fs::create_directories(folder);
    const struct {
        const char* name;
        Path path;
    } paths[] = {{"hot_buffer", Path::kHotBuffer},
                 {"cold_buffers", Path::kColdBuffers},
                 {"256k_pieces", Path::kPieces},
                 {"copy_file_range", Path::kCopyFileRange}};
    for (const auto& p : paths) {
        benchmark::RegisterBenchmark((std::string("Write1000x640x480/") + p.name).c_str(), BM_Write,
                                     p.path, kSmall, 1000)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("Write300x1920x1080/") + p.name).c_str(),
                                     BM_Write, p.path, kLarge, 300)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    --argc;
    ++argv;
    argv[0] = argv[-1];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
