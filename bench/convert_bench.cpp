// The per-file path of a conversion run (load the window rows of a 320 x 240
// 24-bit BMP from the page cache, ConvertFrame, WriteFrame) beside the floor
// that reads only those bytes (headers and the window's 50 rows) and the
// baseline that reads each whole file. All run over the same 200 files in one
// process; the summary at the end gives the ratios of their median times.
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

#include "bench/benchframe.h"
#include "bench/windowread.h"
#include "converter/converter.h"
#include "samples/writefile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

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
            const std::vector<std::uint8_t> bytes = bench::FrameBmp(kWidth, kHeight, i);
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

// Open, read the headers and the window's 50 rows, close: the floor of a run's
// reading.
void BM_WindowFloor(benchmark::State& state) {
    const FrameFiles& files = Files();
    bench::WindowRead window(kWidth, kHeight, tessaro::kGridRows);
    for (auto _ : state) {
        for (const std::string& path : files.Paths()) benchmark::DoNotOptimize(window.Read(path));
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WindowFloor)->Unit(benchmark::kMicrosecond);

// What a conversion run does per selected file, into a new output file (the
// previous iteration's is deleted outside the timing: replacing it costs ext4
// its truncation and a writeback at the close, timed apart below).
void BM_PerFile(benchmark::State& state) {
    tessaro::Converter converter;
    const FrameFiles& files = Files();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(files.Output());
        state.ResumeTiming();
        try {
            converter.AnimFile.Rewrite(files.Output());
            for (const std::string& path : files.Paths()) {
                converter.SourceBitmap.LoadRowsFromFile(path, WindowRowsOf(converter));
                converter.ConvertFrame();
                converter.WriteFrame();
            }
            converter.AnimFile.Close();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PerFile)->Unit(benchmark::kMicrosecond);

// The same replacing the previous iteration's output, as a second run into the
// same file does: ext4 truncates its 400 KB at the Rewrite and, for a file
// truncated and written again, starts the writeback at the Close.
void BM_PerFileReplacing(benchmark::State& state) {
    tessaro::Converter converter;
    const FrameFiles& files = Files();
    for (auto _ : state) {
        try {
            converter.AnimFile.Rewrite(files.Output());
            for (const std::string& path : files.Paths()) {
                converter.SourceBitmap.LoadRowsFromFile(path, WindowRowsOf(converter));
                converter.ConvertFrame();
                converter.WriteFrame();
            }
            converter.AnimFile.Close();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PerFileReplacing)->Unit(benchmark::kMicrosecond);

// The three steps of the per-file path on their own, to see where its time goes,
// and the load of whole files (as a preview does it) beside the run's.
void BM_LoadRowsOnly(benchmark::State& state) {
    tessaro::Converter converter;
    const FrameFiles& files = Files();
    for (auto _ : state) {
        for (const std::string& path : files.Paths())
            converter.SourceBitmap.LoadRowsFromFile(path, WindowRowsOf(converter));
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_LoadRowsOnly)->Unit(benchmark::kMicrosecond);

void BM_LoadOnly(benchmark::State& state) {
    tessaro::Converter converter;
    const FrameFiles& files = Files();
    for (auto _ : state) {
        for (const std::string& path : files.Paths()) converter.SourceBitmap.LoadFromFile(path);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_LoadOnly)->Unit(benchmark::kMicrosecond);

void BM_ConvertFrameOnly(benchmark::State& state) {
    tessaro::Converter converter;
    converter.SourceBitmap.LoadFromFile(Files().Paths().front());
    for (auto _ : state) converter.ConvertFrame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertFrameOnly)->Unit(benchmark::kMicrosecond);

void BM_WriteFrameOnly(benchmark::State& state) {
    tessaro::Converter converter;
    converter.AnimFile.Rewrite(Files().Output());
    std::int64_t frames = 0;
    for (auto _ : state) {
        converter.WriteFrame();
        // Keep the file as long as one run's.
        if (++frames % kFiles == 0) {
            state.PauseTiming();
            converter.AnimFile.Rewrite(Files().Output());
            state.ResumeTiming();
        }
    }
    converter.AnimFile.Close();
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
    const double floor = reporter.Time("BM_WindowFloor");
    const double perFile = reporter.Time("BM_PerFile");
    if (baseline > 0 && floor > 0 && perFile > 0) {
        std::printf(
            "\n%d files of %d x %d, 24 bits: whole-file baseline %.1f us/file, window floor "
            "%.1f us/file, per-file path %.1f us/file\n",
            kFiles, kWidth, kHeight, baseline / kFiles, floor / kFiles, perFile / kFiles);
        std::printf(
            "per-file path / whole-file baseline: %.2fx (goal: at most 1.50x); / window floor: "
            "%.2fx (the run's goals against the floor are judged at 640 x 480 by form1_bench)\n",
            perFile / baseline, perFile / floor);
    }
    if (const double replacing = reporter.Time("BM_PerFileReplacing"); floor > 0 && replacing > 0) {
        std::printf("replacing the previous output: %.1f us/file, %.2fx the floor\n",
                    replacing / kFiles, replacing / floor);
    }
    benchmark::Shutdown();
    return 0;
}
