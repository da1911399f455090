// The frame extractor's path: open an AVI file with CAviReader, then TakeFrame
// for every frame and hand it to the frame file writer.
//
//   extract_bench --extract <clip.avi> <prefix> [writers]
//                                                 one extraction, as a run does it
//                                                 (bench/extract_vs_ffmpeg.sh times it),
//                                                 on the writers the run takes or as many
//                                                 as given (0: on the reading thread)
//   extract_bench [benchmark flags]               Google Benchmark over 640 x 480 clips
//                                                 that ffmpeg makes in a temporary folder
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "extractor/avireader.h"
#include "extractor/bmpwriter.h"
#include "extractor/framefilewriter.h"

namespace {

namespace fs = std::filesystem;

// Where an extraction's time went: waiting for frames, handing them to the
// writers (which waits while every slot holds a frame), and the last writes.
struct ExtractTimes {
    std::chrono::duration<double> firstFrame{};  // of TakeFrame, for the first frame
    std::chrono::duration<double> getFrame{};
    std::chrono::duration<double> write{};
    std::chrono::duration<double> finish{};
};

// Open, every frame through the frame file writer, close, as the extraction
// run does. Returns the frames written or -1 on a failure, reported on stderr.
int Extract(const char* clip, const std::string& prefix, int writers,
            ExtractTimes* times = nullptr) {
    kelvado::CAviReader reader;
    if (!reader.Open(clip)) {
        std::fprintf(stderr, "extract_bench: cannot open %s\n", clip);
        return -1;
    }
    std::int32_t width = 0, height = 0, count = 0;
    reader.GetInfo(&width, &height, &count);
    kelvado::FrameFileWriter writer(prefix, writers, clip);
    const auto cannotWrite = [&] {
        std::fprintf(stderr, "extract_bench: cannot create %s\n",
                     kelvado::FrameFileName(prefix, writer.Failure().frame).c_str());
        reader.Close();
        return -1;
    };
    platform::PackedFrame frame;
    for (std::int32_t i = 0; i < count; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        const bool got = reader.TakeFrame(i, frame);
        const auto gotten = std::chrono::steady_clock::now();
        if (!got) {
            std::fprintf(stderr, "extract_bench: frame %d cannot be read\n", i);
            reader.Close();
            return -1;
        }
        const bool written = writer.Write(i, frame);
        if (times != nullptr) {
            if (i == 0) times->firstFrame = gotten - asked;
            times->getFrame += gotten - asked;
            times->write += std::chrono::steady_clock::now() - gotten;
        }
        if (!written) return cannotWrite();
    }
    const auto finishing = std::chrono::steady_clock::now();
    if (!writer.Finish()) return cannotWrite();
    if (times != nullptr) times->finish = std::chrono::steady_clock::now() - finishing;
    reader.Close();
    return count;
}

// ---- Google Benchmark cases ----

constexpr int kBenchFrames = 100;

struct ClipKind {
    const char* name;
    const char* options;
};
constexpr ClipKind kClips[] = {
    {"raw_bgr24", "-c:v rawvideo -pix_fmt bgr24"},
    {"mjpeg", "-c:v mjpeg -q:v 3"},
    {"mpeg4", "-c:v mpeg4 -q:v 4"},
};

fs::path BenchDir() {
    static const fs::path dir = [] {
        const fs::path d =
            fs::temp_directory_path() / ("extract_bench." + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

fs::path Clip(const ClipKind& kind) {
    const fs::path path = BenchDir() / (std::string(kind.name) + ".avi");
    if (!fs::exists(path)) {
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=25 "
            "-frames:v " +
            std::to_string(kBenchFrames) + " " + kind.options + " '" + path.string() + "'";
        if (std::system(command.c_str()) != 0) return {};
    }
    return path;
}

// GetFrame alone, in order; each pass over the clip takes a new reader, as
// each extraction run does.
void BM_GetFrame(benchmark::State& state, const ClipKind& kind) {
    const fs::path clip = Clip(kind);
    auto reader = std::make_unique<kelvado::CAviReader>();
    if (clip.empty() || !reader->Open(clip.c_str())) {
        state.SkipWithError("no clip");
        return;
    }
    std::int32_t i = 0;
    for (auto _ : state) {
        const std::uint8_t* pixels = nullptr;
        const platform::BITMAPINFOHEADER* header = nullptr;
        if (!reader->GetFrame(i, &pixels, &header)) {
            state.SkipWithError("frame cannot be read");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        if (++i == kBenchFrames) {
            state.PauseTiming();
            reader->Close();
            reader = std::make_unique<kelvado::CAviReader>();
            reader->Open(clip.c_str());
            i = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// A whole extraction: open, every frame to the frame file writer, close.
void BM_Extract(benchmark::State& state, const ClipKind& kind) {
    const fs::path clip = Clip(kind);
    const fs::path out = BenchDir() / (std::string(kind.name) + "_frames");
    fs::create_directories(out);
    for (auto _ : state) {
        if (Extract(clip.c_str(), (out / "f").string(), kelvado::FrameFileWriters()) !=
            kBenchFrames) {
            state.SkipWithError("extraction failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchFrames);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--extract") == 0) {
        if (argc != 4 && argc != 5) {
            std::fprintf(stderr, "usage: extract_bench --extract <clip.avi> <prefix> [writers]\n");
            return 2;
        }
        try {
            const int writers = argc == 5 ? std::atoi(argv[4]) : kelvado::FrameFileWriters();
            const auto start = std::chrono::steady_clock::now();
            ExtractTimes times;
            const int frames = Extract(argv[2], argv[3], writers, &times);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (frames < 0) return 1;
            std::printf(
                "%d frames in %.3f s on %d writers: %.3f s in TakeFrame (%.3f s for the first), "
                "%.3f s handing over, %.3f s for the last writes\n",
                frames, took.count(), writers, times.getFrame.count(), times.firstFrame.count(),
                times.write.count(), times.finish.count());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "extract_bench: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    for (const ClipKind& kind : kClips) {
        benchmark::RegisterBenchmark((std::string("GetFrame/") + kind.name).c_str(), BM_GetFrame,
                                     kind)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Extract100/") + kind.name).c_str(), BM_Extract,
                                     kind)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(BenchDir(), ignored);
    return 0;
}
