// A conversion run in the real main window (Qt's offscreen platform): 1000
// selected 320 x 240 24-bit frames of the sample picture, from the click on
// "Convert" to the closed animation file, previews and message processing
// included. Beside it the baseline that only opens, reads and closes the same
// files, and the converter's core alone on them. bench/form1_compare.sh runs
// them in one process and prints the ratio of the run to the baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/form1.h"
#include "converter/framewriter.h"
#include "converter/grabber.h"
#include "platform/forms/application.h"
#include "platform/widgets/filechooser.h"
#include "platform/widgets/modal.h"
#include "samples/testpicture.h"
#include "samples/writefile.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;

// The frames in a temporary folder, written once and read once so that both
// benchmarks find them in the page cache.
class FrameFolder {
  public:
    FrameFolder() {
        dir_ = fs::temp_directory_path() / ("form1_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "frames");
        const std::string prefix = (dir_ / "frames" / "f").string();
        for (int i = 0; i < kFiles; ++i) {
            const std::vector<std::uint8_t> file = samples::TestPictureBmp(i, kFiles);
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

// The same files through the converter's core alone (load, ConvertFrame,
// WriteFrame, no window): what the window adds is the difference.
void BM_CoreOnly(benchmark::State& state) {
    const FrameFolder& folder = Folder();
    for (auto _ : state) {
        tessaro::AnimFile.Rewrite(folder.Output());
        for (const std::string& path : folder.Paths()) {
            tessaro::SourceBitmap.LoadFromFile(path);
            tessaro::ConvertFrame();
            tessaro::WriteFrame();
        }
        tessaro::AnimFile.Close();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_CoreOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WindowRun(benchmark::State& state) {
    const FrameFolder& folder = Folder();
    // The save dialog is answered with the output file, an error box by OK;
    // both are the real windows, shown without a nested event loop.
    std::vector<std::string> errors;
    platform::widgets::SetModalHook([&](QWidget& modal) {
        if (auto* dialog = dynamic_cast<platform::widgets::FileChooser*>(&modal)) {
            dialog->NameField()->setText(QString::fromStdString(folder.Output()));
            dialog->accept();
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

    for (auto _ : state) form.btConvert1->click();

    platform::widgets::SetModalHook({});
    if (!errors.empty()) state.SkipWithError(errors.front().c_str());
    if (fs::file_size(folder.Output()) != std::uintmax_t{tessaro::kFrameSize} * kFiles)
        state.SkipWithError("the animation file has the wrong size");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_WindowRun)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // The window needs no screen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    platform::forms::Application application(qtArgc, argv);
    application.Initialize();
    application.SetTitle("Anim converter V0.1");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
