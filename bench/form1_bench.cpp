// A conversion run in the real main window (Qt's offscreen platform): 1000
// selected 640 x 480 24-bit frames, from the save dialog's OK to the closed
// animation file, previews and message processing included. Beside it the
// floor that reads only the bytes a frame uses (headers and the window's 50
// rows), the converter's core alone on the same files (the run's loads of the
// window rows, ConvertFrame, WriteFrame), ConvertFrame and WriteFrame without
// any reading, and for comparison the whole files read and the core on
// whole-file loads. bench/form1_compare.sh runs them in one process and prints
// the ratios to the floor. `form1_bench --floor FOLDER` times the floor alone
// over a folder's files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchframe.h"
#include "bench/windowread.h"
#include "converter/form1.h"
#include "converter/frameformat.h"
#include "converter/programstate.h"
#include "gui/forms/application.h"
#include "gui/widgets/filechooser.h"
#include "gui/widgets/modal.h"
#include "io/filelist.h"
#include "samples/testpicture.h"
#include "samples/writefile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The frames in a temporary folder, written once and read once so that both
// benchmarks find them in the page cache.
class FrameFolder {
  public:
    FrameFolder() {
        dir_ = fs::temp_directory_path() / ("form1_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "frames");
        const std::string prefix = (dir_ / "frames" / "f").string();
        for (int i = 0; i < kFiles; ++i) {
            const std::vector<std::uint8_t> file = bench::FrameBmp(kWidth, kHeight, i);
            paths_.push_back(samples::FrameFileName(prefix, i));
            if (!samples::WriteFileBytes(paths_.back(), file)) std::abort();
            size_ = file.size();
        }
        std::vector<char> buffer(size_);
        for (const std::string& path : paths_) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            ::close(fd);
        }
    }
    ~FrameFolder() { fs::remove_all(dir_); }

    std::string Frames() const { return (dir_ / "frames").string(); }
    std::string Output() const { return (dir_ / "run.ani").string(); }
    const std::vector<std::string>& Paths() const { return paths_; }
    std::size_t Size() const { return size_; }

  private:
    fs::path dir_;
    std::vector<std::string> paths_;
    std::size_t size_ = 0;
};

const FrameFolder& Folder() {
    static const FrameFolder folder;
    return folder;
}

void BM_ReadFiles(benchmark::State& state) {
    const FrameFolder& folder = Folder();
    std::vector<std::uint8_t> buffer(folder.Size());
    for (auto _ : state) {
        for (const std::string& path : folder.Paths()) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            std::size_t total = 0;
            for (ssize_t got; (got = ::read(fd, buffer.data() + total, buffer.size() - total)) > 0;)
                total += static_cast<std::size_t>(got);
            ::close(fd);
            if (total != buffer.size()) state.SkipWithError("short read");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

// Open, read the headers and the window's 50 rows, close: the floor.
void BM_WindowFloor(benchmark::State& state) {
    const FrameFolder& folder = Folder();
    bench::WindowRead window(kWidth, kHeight, tessaro::kGridRows);
    for (auto _ : state) {
        for (const std::string& path : folder.Paths()) {
            if (window.Read(path) != window.Bytes()) state.SkipWithError("short read");
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WindowFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

// Whether a run writes a new output file or replaces the previous one: ext4
// truncates the old file at the open and, for a file truncated and written
// again, starts writing it back at the close, about 5 us a frame more.
enum Output { kNewFile = 0, kReplaced = 1 };

void PrepareOutput(benchmark::State& state, const FrameFolder& folder) {
    if (state.range(0) == kNewFile) {
        state.PauseTiming();
        fs::remove(folder.Output());
        state.ResumeTiming();
    }
}

// The same files through the converter's core alone, as a run does it (the
// window's rows, ConvertFrame, WriteFrame; no window): what the window adds is
// the difference. With `whole`, each file is loaded whole, as a preview does.
void CoreOnly(benchmark::State& state, bool whole) {
    const FrameFolder& folder = Folder();
    for (auto _ : state) {
        PrepareOutput(state, folder);
        tessaro::AnimFile.Rewrite(folder.Output());
        for (const std::string& path : folder.Paths()) {
            if (whole)
                tessaro::SourceBitmap.LoadFromFile(path);
            else
                tessaro::SourceBitmap.LoadRowsFromFile(path, tessaro::WindowRows);
            tessaro::ConvertFrame();
            tessaro::WriteFrame();
        }
        tessaro::AnimFile.Close();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_CoreOnly(benchmark::State& state) {
    CoreOnly(state, false);
}
BENCHMARK(BM_CoreOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(kNewFile)->Arg(kReplaced);

void BM_CoreWholeFiles(benchmark::State& state) {
    CoreOnly(state, true);
}
BENCHMARK(BM_CoreWholeFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(kNewFile);

// The core's own work without its reading: ConvertFrame and WriteFrame once for
// each file on one image loaded before, into a new output file. The floor plus
// this is what the core cannot go below with the present conversion and writer.
void BM_ConvertAndWrite(benchmark::State& state) {
    const FrameFolder& folder = Folder();
    tessaro::SourceBitmap.LoadRowsFromFile(folder.Paths().front(), tessaro::WindowRows);
    for (auto _ : state) {
        PrepareOutput(state, folder);
        tessaro::AnimFile.Rewrite(folder.Output());
        for (std::size_t i = 0; i < folder.Paths().size(); ++i) {
            tessaro::ConvertFrame();
            tessaro::WriteFrame();
        }
        tessaro::AnimFile.Close();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ConvertAndWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(kNewFile);

// The run in the window, timed from the save dialog's OK to the closed file:
// the dialog itself (which lists the output folder) is shown once a run,
// whatever the number of files, and is timed apart as "dialog_ms".
void BM_WindowRun(benchmark::State& state) {
    const FrameFolder& folder = Folder();
    // The save dialog is answered with the output file, an error box by OK;
    // both are the real windows, shown without a nested event loop.
    std::vector<std::string> errors;
    std::chrono::steady_clock::time_point accepted;
    platform::widgets::SetModalHook([&](QWidget& modal) {
        if (auto* dialog = dynamic_cast<platform::widgets::FileChooser*>(&modal)) {
            dialog->NameField()->setText(QString::fromStdString(folder.Output()));
            dialog->accept();
            accepted = std::chrono::steady_clock::now();
        } else if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
            errors.push_back(box->text().toStdString());
            box->accept();
        }
    });
    tessaro::TForm1 form;
    form.DirectoryListBox1->SetDirectory(folder.Frames());
    form.show();
    form.FileListBox1->selectAll();
    if (form.FileListBox1->SelCount() != kFiles) state.SkipWithError("not every frame listed");

    double dialog = 0;
    for (auto _ : state) {
        if (state.range(0) == kNewFile) fs::remove(folder.Output());
        const auto clicked = std::chrono::steady_clock::now();
        form.btConvert1->click();
        const auto closed = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(closed - accepted).count());
        dialog += std::chrono::duration<double, std::milli>(accepted - clicked).count();
    }
    state.counters["dialog_ms"] = dialog / double(state.iterations());

    platform::widgets::SetModalHook({});
    if (!errors.empty()) state.SkipWithError(errors.front().c_str());
    if (fs::file_size(folder.Output()) != std::uintmax_t{tessaro::kFrameSize} * kFiles)
        state.SkipWithError("the animation file has the wrong size");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WindowRun)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime()
    ->Arg(kNewFile)
    ->Arg(kReplaced);

}  // namespace

// form1_bench --floor <folder>: the floor of a run over the folder's BMP files
// (24-bit, of one size, the window at 0, 0), in seconds, the median of five
// passes; bench/gui_xvfb.sh
// times tessaro's run beside it.
int Floor(const std::string& folder) {
    const std::vector<std::string> names = platform::ListFiles(folder, "*.bmp");
    if (names.empty()) return 1;
    std::uint8_t headers[platform::kBmpFileHeaderSize + platform::kBmpInfoHeaderSize] = {};
    const int fd = ::open((folder + '/' + names.front()).c_str(), O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::pread(fd, headers, sizeof headers, 0) == sizeof headers;
    if (fd >= 0) ::close(fd);
    if (!read) return 1;
    platform::BITMAPINFOHEADER info{};
    std::memcpy(&info, headers + platform::kBmpFileHeaderSize, sizeof info);
    bench::WindowRead window(info.biWidth, info.biHeight, tessaro::kGridRows);
    // The median of five passes, as the benchmark's floor is.
    constexpr int kPasses = 5;
    std::vector<double> seconds;
    for (int pass = 0; pass < kPasses; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& name : names)
            if (window.Read(folder + '/' + name) != window.Bytes()) return 1;
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("%.6f\n", seconds[kPasses / 2]);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--floor") return Floor(argv[2]);
    // The window needs no screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    platform::forms::Application application(qtArgc, argv);
    application.Initialize();
    application.SetTitle("Anim converter V0.1");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Folder();  // the files are written before any benchmark runs
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
