// The per-file path of a conversion run (load a 320 x 240 24-bit BMP from the
// page cache, ConvertFrame, WriteFrame) beside a baseline that only opens,
// reads and closes the same files. Both run over the same 200 files in one
// process; the summary at the end gives the ratio of their median times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "converter/framewriter.h"
#include "converter/grabber.h"
#include "samples/bmpbuild.h"
#include "samples/writefile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A frame whose pixels vary with its number.
std::vector<std::uint8_t> FrameBmp(int number) {
    return samples::Bmp24(kWidth, kHeight, [number](int x, int y) {
        const std::uint32_t red = (x + y + number * 3) & 0xFF;
        const std::uint32_t green = (y * 5 + number * 7) & 0xFF;
        const std::uint32_t blue = (x * 3 + number) & 0xFF;
        return red | green << 8 | blue << 16;
    });
}

// The frame files in a temporary folder, written once and read once so that
// both benchmarks find them in the page cache.
class FrameFiles {
  public:
    FrameFiles() {
        dir_ = fs::temp_directory_path() / ("convert_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%04d.bmp", i);
            const std::vector<std::uint8_t> bytes = FrameBmp(i);
            paths_.push_back((dir_ / name).string());
            if (!samples::WriteFileBytes(paths_.back(), bytes)) std::abort();
            fileSize_ = bytes.size();
        }
        std::vector<char> buffer(fileSize_);
        for (const std::string& path : paths_) {
            std::ifstream(path, std::ios::binary)
                .read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        }
    }
    ~FrameFiles() { fs::remove_all(dir_); }

    const std::vector<std::string>& Paths() const { return paths_; }
    std::size_t FileSize() const { return fileSize_; }
    std::string Output() const { return (dir_ / "out.ani").string(); }

  private:
    fs::path dir_;
    std::vector<std::string> paths_;
    std::size_t fileSize_ = 0;
};

const FrameFiles& Files() {
    static const FrameFiles files;
    return files;
}

// Open, read the whole file, close: the least any loader has to do.
void BM_Baseline(benchmark::State& state) {
    const FrameFiles& files = Files();
    std::vector<std::uint8_t> buffer(files.FileSize());
    for (auto _ : state) {
        for (const std::string& path : files.Paths()) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                state.SkipWithError("cannot open a frame file");
                return;
            }
            std::size_t total = 0;
            while (total < buffer.size()) {
                const ssize_t got = ::read(fd, buffer.data() + total, buffer.size() - total);
                if (got <= 0) break;
                total += static_cast<std::size_t>(got);
            }
            ::close(fd);
            benchmark::DoNotOptimize(total);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMicrosecond);

// What a conversion run does per selected file.
void BM_PerFile(benchmark::State& state) {
    const FrameFiles& files = Files();
    for (auto _ : state) {
        try {
            tessaro::AnimFile.Rewrite(files.Output());
            for (const std::string& path : files.Paths()) {
                tessaro::SourceBitmap.LoadFromFile(path);
                tessaro::ConvertFrame();
                tessaro::WriteFrame();
            }
            tessaro::AnimFile.Close();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PerFile)->Unit(benchmark::kMicrosecond);

// The same with the run's Rewrite and Close of the output file outside the
// timing. On ext4 these two cost about 3 us a file: Rewrite truncates the
// previous iteration's 400 KB and the close then starts its writeback (the file
// system's guard for files rewritten in place).
void BM_PerFileOnly(benchmark::State& state) {
    const FrameFiles& files = Files();
    for (auto _ : state) {
        state.PauseTiming();
        tessaro::AnimFile.Rewrite(files.Output());
        state.ResumeTiming();
        try {
            for (const std::string& path : files.Paths()) {
                tessaro::SourceBitmap.LoadFromFile(path);
                tessaro::ConvertFrame();
                tessaro::WriteFrame();
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.PauseTiming();
        tessaro::AnimFile.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PerFileOnly)->Unit(benchmark::kMicrosecond);

// The three steps of the per-file path on their own, to see where its time goes.
void BM_LoadOnly(benchmark::State& state) {
    const FrameFiles& files = Files();
    for (auto _ : state) {
        for (const std::string& path : files.Paths()) tessaro::SourceBitmap.LoadFromFile(path);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMicrosecond);

void BM_ConvertFrameOnly(benchmark::State& state) {
    tessaro::SourceBitmap.LoadFromFile(Files().Paths().front());
    for (auto _ : state) tessaro::ConvertFrame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertFrameOnly)->Unit(benchmark::kMicrosecond);

void BM_WriteFrameOnly(benchmark::State& state) {
    tessaro::AnimFile.Rewrite(Files().Output());
    std::int64_t frames = 0;
    for (auto _ : state) {
        tessaro::WriteFrame();
        // Keep the file as long as one run's.
        if (++frames % kFiles == 0) {
            state.PauseTiming();
            tessaro::AnimFile.Rewrite(Files().Output());
            state.ResumeTiming();
        }
    }
    tessaro::AnimFile.Close();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFrameOnly)->Unit(benchmark::kMicrosecond);

// The console output, plus each benchmark's real time per iteration for the
// summary: the median over repetitions, as Google Benchmark reports it, or the
// single run's.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    SummaryReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
                single_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    double Time(const std::string& name) const {
        if (const auto found = medians_.find(name); found != medians_.end()) return found->second;
        if (const auto found = single_.find(name); found != single_.end()) return found->second;
        return 0;
    }

  private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> single_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double baseline = reporter.Time("BM_Baseline");
    const double perFile = reporter.Time("BM_PerFile");
    if (baseline > 0 && perFile > 0) {
        std::printf(
            "\n%d files of %d x %d, 24 bits: baseline %.1f us/file, per-file path %.1f us/file\n",
            kFiles, kWidth, kHeight, baseline / kFiles, perFile / kFiles);
        std::printf("per-file path / baseline: %.2fx (goal: at most 1.50x)\n", perFile / baseline);
    }
    if (const double steps = reporter.Time("BM_PerFileOnly"); baseline > 0 && steps > 0) {
        std::printf("without the run's Rewrite and Close: %.1f us/file, %.2fx the baseline\n",
                    steps / kFiles, steps / baseline);
    }
    benchmark::Shutdown();
    return 0;
}
