// The extractor as a program: its three dialogs driven through real widgets,
// and extraction runs on small clips.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "extractor/avireader.h"
#include "extractor/bmpwriter.h"
#include "extractor/extractapp.h"
#include "extractor/messages.h"
#include "extractor/rangedlg.h"
#include "extractor/resources.h"
#include "io/filesizesignal.h"
#include "tests/support/cliputil.h"
#include "tests/support/ffmpegclips.h"
#include "tests/support/folderstate.h"
#include "tests/support/modaldriver.h"
#include "tests/support/scratchdir.h"
#include "tests/support/smallfs.h"

namespace {

namespace fs = std::filesystem;
using namespace kelvado;
using platform::dialogs::Dialog;
using testing_support::Key;
using testing_support::ModalDriver;

QLineEdit* EditOf(Dialog& d, int id) {
    return qobject_cast<QLineEdit*>(d.GetDlgItem(id));
}

// The control of `d` that has the focus: its identifier, or 0.
int FocusId(Dialog& d, QWidget& window) {
    for (int id : {platform::dialogs::IDOK, platform::dialogs::IDCANCEL, IDC_SOURCE_PATH,
                   IDC_BROWSE, IDC_DEST_PREFIX, IDC_FIRST_FRAME, IDC_LAST_FRAME}) {
        if (d.GetDlgItem(id) != nullptr && d.GetDlgItem(id) == window.focusWidget()) return id;
    }
    return 0;
}

// The frame numbers of the BMP files in `dir` named f<number>.bmp.
std::set<int> FramesIn(const fs::path& dir) {
    std::set<int> frames;
    if (!fs::exists(dir)) return frames;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && name[0] == 'f' && name.ends_with(".bmp")) {
            frames.insert(std::stoi(name.substr(1, name.size() - 5)));
        }
    }
    return frames;
}

// True while this process holds `path` open.
bool HeldOpen(const fs::path& path) {
    const fs::path target = fs::canonical(path);
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path link = fs::read_symlink(fd.path(), error);
        if (!error && link == target) return true;
    }
    return false;
}

// Every file of `dir` with its bytes, in name order.
std::map<std::string, std::string> FilesIn(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string& bytes = files[entry.path().filename().string()];
        if (!entry.is_regular_file()) {
            bytes = "(no regular file)";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// What the run over frames `from` to `to` of `clip` leaves in the folder of
// `prefix` and shows, when it reads each frame and writes it with
// WriteFrameBmp before it reads the next: the extraction one file after
// another.
std::string ExtractedInTurn(const fs::path& clip, const std::string& prefix, int from, int to) {
    CAviReader reader;
    if (!reader.Open(clip.c_str())) return kCannotOpenAvi;
    for (int i = from; i <= to; ++i) {
        const std::uint8_t* pixels = nullptr;
        const platform::BITMAPINFOHEADER* header = nullptr;
        if (!reader.GetFrame(i, &pixels, &header)) return CannotReadFrameText(i);
        try {
            if (!WriteFrameBmp(prefix, pixels, header, i)) return kCannotSaveBmp;
        } catch (const platform::FileException& error) {
            return error.what();
        }
    }
    return "";
}

class ExtractorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        testing_support::TestApp();
        suiteDir_ = new testing_support::ScratchDir(TEST_BINARY_DIR);
        testing_support::MakeClip(Clip(), 250, 8, 8);
    }
    static void TearDownTestSuite() { delete suiteDir_; }
    void SetUp() override {
        out_ = suiteDir_->Path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(out_);
        fs::create_directories(out_);
    }

    static fs::path Clip() { return suiteDir_->Path() / "clip250.avi"; }
    std::string Prefix() const { return (out_ / "f").string(); }

    // Fills in the main dialog and presses Enter in `focusId`; `ended` tells
    // whether that ended the dialog. Whatever follows is up to `then`.
    void OnMain(ModalDriver& driver, const std::string& source, const std::string& prefix,
                bool* ended, std::function<void(Dialog&, QWidget&)> then = {}) {
        driver.OnDialog(IDD_EXTRACT, [=](Dialog& d, QWidget& w) {
            d.SetDlgItemText(IDC_SOURCE_PATH, QString::fromStdString(source));
            d.SetDlgItemText(IDC_DEST_PREFIX, QString::fromStdString(prefix));
            Key(w, Qt::Key_Return);
            *ended = !w.isVisible();
            if (then && w.isVisible()) then(d, w);
            if (w.isVisible()) Key(w, Qt::Key_Escape);
        });
    }

    // Answers the range dialog with the given texts (nullopt: as proposed).
    static void OnRange(ModalDriver& driver, std::optional<QString> from, std::optional<QString> to,
                        QString* proposedFrom = nullptr, QString* proposedTo = nullptr) {
        driver.OnDialog(IDD_RANGE, [=](Dialog& d, QWidget& w) {
            if (proposedFrom) *proposedFrom = EditOf(d, IDC_FIRST_FRAME)->text();
            if (proposedTo) *proposedTo = EditOf(d, IDC_LAST_FRAME)->text();
            if (from) EditOf(d, IDC_FIRST_FRAME)->setText(*from);
            if (to) EditOf(d, IDC_LAST_FRAME)->setText(*to);
            Key(w, Qt::Key_Return);
        });
    }

    static testing_support::ScratchDir* suiteDir_;
    fs::path out_;
};

testing_support::ScratchDir* ExtractorTest::suiteDir_ = nullptr;

TEST_F(ExtractorTest, WholeClipIsProposedWrittenAndEndsTheProgram) {
    ModalDriver driver;
    bool ended = false;
    QString from;
    QString to;
    OnMain(driver, Clip().string(), Prefix(), &ended);
    OnRange(driver, std::nullopt, std::nullopt, &from, &to);
    EXPECT_FALSE(theApp.InitInstance());

    EXPECT_EQ(from, "0");
    EXPECT_EQ(to, "249");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(driver.boxes.empty());
    std::set<int> all;
    for (int i = 0; i < 250; ++i) all.insert(i);
    EXPECT_EQ(FramesIn(out_), all);
    EXPECT_TRUE(fs::exists(out_ / "f0000.bmp"));
    EXPECT_TRUE(fs::exists(out_ / "f0249.bmp"));
    // 8 x 8 at 24 bits: the 54 header bytes and 8 rows of 24 bytes.
    EXPECT_EQ(fs::file_size(out_ / "f0123.bmp"), 54u + 8 * 24);
    EXPECT_FALSE(HeldOpen(Clip()));
}

struct RangeRun {
    const char* from;
    const char* to;
    std::set<int> written;
    const char* box;  // null: none
    bool ends;
};

TEST_F(ExtractorTest, RangesWriteTheirFramesOrStopAtAFrameThatCannotBeRead) {
    const RangeRun runs[] = {
        {"10", "12", {10, 11, 12}, nullptr, true},
        {"12", "10", {}, nullptr, true},
        {"248", "252", {248, 249}, "Cannot read frame 250 of the AVI file", false},
        {"-1", "3", {}, "Cannot read frame -1 of the AVI file", false},
        {"2147483647", "2147483647", {}, "Cannot read frame 2147483647 of the AVI file", false},
    };
    for (const RangeRun& run : runs) {
        SCOPED_TRACE(std::string(run.from) + " to " + run.to);
        fs::remove_all(out_);
        fs::create_directories(out_);
        ModalDriver driver;
        driver.probeAtBox = [] { return HeldOpen(Clip()); };
        bool ended = false;
        OnMain(driver, Clip().string(), Prefix(), &ended);
        OnRange(driver, QString(run.from), QString(run.to));
        theApp.InitInstance();

        EXPECT_EQ(FramesIn(out_), run.written);
        EXPECT_EQ(ended, run.ends);
        if (run.box) {
            ASSERT_EQ(driver.boxes.size(), 1u);
            EXPECT_EQ(driver.boxes[0].text, run.box);
            EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Warning);
            EXPECT_FALSE(driver.boxes[0].probe) << "the reader is closed before the box";
        } else {
            EXPECT_TRUE(driver.boxes.empty());
        }
        EXPECT_FALSE(HeldOpen(Clip()));
    }
}

// Damaged clips, as users meet them: a run writes the intact clip's frames
// and stops at the first frame it cannot give, naming it; a stream that
// starts late proposes its own frames, which all extract.
struct DamagedRun {
    const char* name;
    const char* options;  // of ffmpeg for the intact clip
    int width;
    int height;
    void (*damage)(std::vector<std::uint8_t>* bytes);
    std::optional<int> stops;  // the frame the box names, if any; -1: any
    int start;                 // the damaged clip's first frame
};

constexpr int kDamagedFrames = 48;

const DamagedRun kDamagedRuns[] = {
    {"huge_index_entry", "-c:v mjpeg -q:v 3", 160, 120,
     [](std::vector<std::uint8_t>* bytes) {
         testing_support::ClaimIndexSize(bytes, 40, 0x7FFFFFF0, false);
     },
     std::nullopt, 0},
    {"huge_index_entry_chunk_lost", "-c:v mjpeg -q:v 3", 160, 120,
     [](std::vector<std::uint8_t>* bytes) {
         testing_support::ClaimIndexSize(bytes, 40, 0x7FFFFFF0, true);
     },
     40, 0},
    {"starts_late", "-c:v libx264 -bf 2 -g 12 -pix_fmt yuv420p", 160, 120,
     [](std::vector<std::uint8_t>* bytes) {
         testing_support::PutLe32(bytes, testing_support::ReadAviLayout(*bytes).streamStart, 5);
     },
     std::nullopt, 5},
    {"frame_size_65535", "-c:v mjpeg -q:v 3", 160, 120,
     [](std::vector<std::uint8_t>* bytes) {
         const std::size_t at = testing_support::ReadAviLayout(*bytes).frameSize;
         testing_support::PutLe32(bytes, at, 65535);
         testing_support::PutLe32(bytes, at + 4, 65535);
     },
     std::nullopt, 0},
    {"h264_40_bytes_flipped", "-c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p", 854, 480,
     [](std::vector<std::uint8_t>* bytes) { testing_support::FlipMiddle(bytes, 40); }, -1, 0},
};

TEST_F(ExtractorTest, DamagedClipsWriteOnlyTheirOwnFrames) {
    // One run of the program over `clip` into `out` with the proposed range:
    // its box, if any; the proposed start into `from`.
    const auto run = [this](const fs::path& clip, const fs::path& out, QString* from) {
        fs::remove_all(out);
        fs::create_directories(out);
        ModalDriver driver;
        bool ended = false;
        OnMain(driver, clip.string(), (out / "f").string(), &ended);
        OnRange(driver, std::nullopt, std::nullopt, from);
        theApp.InitInstance();
        EXPECT_EQ(ended, driver.boxes.empty());
        return driver.boxes.empty() ? std::optional<QString>() : driver.boxes[0].text;
    };
    for (const DamagedRun& c : kDamagedRuns) {
        SCOPED_TRACE(c.name);
        const fs::path intact = testing_support::FfmpegClip(
            std::string("kelvado_") + c.name + ".avi",
            testing_support::TestPattern(c.width, c.height, kDamagedFrames) + " " + c.options);
        ASSERT_FALSE(intact.empty());
        std::vector<std::uint8_t> bytes = testing_support::ReadBytes(intact);
        c.damage(&bytes);
        const fs::path clip = out_ / (std::string(c.name) + ".avi");
        ASSERT_TRUE(testing_support::WriteBytes(clip, bytes));
        QString from;
        EXPECT_FALSE(run(intact, out_ / "intact", &from));

        std::optional<QString> box = run(clip, out_ / "damaged", &from);
        EXPECT_EQ(from, QString::number(c.start));
        const std::set<int> written = FramesIn(out_ / "damaged");
        int end = c.start + kDamagedFrames;
        if (c.stops) {
            ASSERT_TRUE(box);
            end = *c.stops >= 0 ? *c.stops : c.start + static_cast<int>(written.size());
            EXPECT_EQ(*box, QString("Cannot read frame %1 of the AVI file").arg(end));
            EXPECT_LT(end, c.start + kDamagedFrames) << "nothing failed";
        } else {
            EXPECT_FALSE(box) << box->toStdString();
        }
        std::set<int> expected;
        for (int i = c.start; i < end; ++i) expected.insert(i);
        EXPECT_EQ(written, expected);
        for (int i : written) {
            const auto name = [](int frame) {
                return QString::asprintf("f%04d.bmp", frame).toStdString();
            };
            EXPECT_EQ(testing_support::ReadBytes(out_ / "damaged" / name(i)),
                      testing_support::ReadBytes(out_ / "intact" / name(i - c.start)))
                << "frame " << i;
        }
        // Another run writes the same.
        const std::optional<QString> again = run(clip, out_ / "again", &from);
        EXPECT_EQ(again, box);
        EXPECT_EQ(FramesIn(out_ / "again"), written);
    }
}

TEST_F(ExtractorTest, EmptyClipProposesZeroToMinusOneAndWritesNothing) {
    const fs::path empty = out_ / "empty.avi";
    testing_support::MakeClip(empty, 0, 8, 8);
    ModalDriver driver;
    bool ended = false;
    QString from;
    QString to;
    OnMain(driver, empty.string(), Prefix(), &ended);
    OnRange(driver, std::nullopt, std::nullopt, &from, &to);
    theApp.InitInstance();
    EXPECT_EQ(from, "0");
    EXPECT_EQ(to, "-1");
    EXPECT_TRUE(ended);
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_TRUE(FramesIn(out_).empty());
}

TEST_F(ExtractorTest, SourcesThatCannotBeOpenedKeepTheDialogAndItsTexts) {
    const fs::path text = out_ / "notes.avi";
    std::ofstream(text) << "not a RIFF file\n";
    const fs::path sound = out_ / "sound.avi";
    testing_support::MakeAudioOnlyClip(sound);
    const std::string sources[] = {"", (out_ / "missing.avi").string(), text.string(),
                                   sound.string(), out_.string()};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        ModalDriver driver;
        bool ended = true;
        QString sourceAfter;
        QString prefixAfter;
        OnMain(driver, source, Prefix(), &ended, [&](Dialog& d, QWidget&) {
            sourceAfter = d.GetDlgItemText(IDC_SOURCE_PATH);
            prefixAfter = d.GetDlgItemText(IDC_DEST_PREFIX);
        });
        theApp.InitInstance();
        EXPECT_FALSE(ended);
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].text, "Cannot open AVI file");
        EXPECT_EQ(driver.boxes[0].caption, "extractdlg_test");
        EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(driver.dialogsShown, std::vector<int>{IDD_EXTRACT});
        EXPECT_EQ(sourceAfter.toStdString(), source);
        EXPECT_EQ(prefixAfter.toStdString(), Prefix());
    }
}

TEST_F(ExtractorTest, AFailedRunCanBeCorrectedAndRunAgain) {
    ModalDriver driver;
    bool ended = false;
    OnMain(driver, (out_ / "missing.avi").string(), Prefix(), &ended, [&](Dialog& d, QWidget& w) {
        d.SetDlgItemText(IDC_SOURCE_PATH, QString::fromStdString(Clip().string()));
        Key(w, Qt::Key_Return);
    });
    OnRange(driver, QString("3"), QString("4"));
    theApp.InitInstance();
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(FramesIn(out_), (std::set<int>{3, 4}));
}

TEST_F(ExtractorTest, DestinationFolderThatDoesNotExistGivesCannotSave) {
    ModalDriver driver;
    driver.probeAtBox = [] { return HeldOpen(Clip()); };
    bool ended = true;
    OnMain(driver, Clip().string(), (out_ / "nowhere" / "f").string(), &ended);
    OnRange(driver, std::nullopt, std::nullopt);
    theApp.InitInstance();
    EXPECT_FALSE(ended);
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, "Cannot save BMP file");
    EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(driver.boxes[0].probe) << "the box comes first, then the reader is closed";
    EXPECT_FALSE(fs::exists(out_ / "nowhere"));
    EXPECT_FALSE(HeldOpen(Clip()));
}

// A file-size limit stops the run at its first frame with the system's error,
// shown with a stop sign once the reader is closed; the part written stays.
// The programs ignore the SIGXFSZ that the limit raises, and so does this test,
// by the same call.
TEST_F(ExtractorTest, WriteFailureIsReportedWithStopSignAfterTheReaderIsClosed) {
    constexpr rlim_t kLimit = 100;  // of a frame file of 246 bytes
    platform::IgnoreFileSizeSignal();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = kLimit;
    ModalDriver driver;
    driver.probeAtBox = [] { return HeldOpen(Clip()); };
    bool ended = true;
    OnMain(driver, Clip().string(), Prefix(), &ended);
    OnRange(driver, QString("0"), QString("5"));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    theApp.InitInstance();
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(ended);
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(
        driver.boxes[0].text.toStdString(),
        "An error occurred while accessing " + (out_ / "f0000.bmp").string() + ": File too large.");
    EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(driver.boxes[0].probe) << "the reader is closed before the box";
    EXPECT_FALSE(HeldOpen(Clip()));
    EXPECT_EQ(FramesIn(out_), (std::set<int>{0}));
    EXPECT_EQ(fs::file_size(out_ / "f0000.bmp"), kLimit);
}

// A run that fails midway leaves and shows what the extraction writing one
// file after another leaves and shows: a disk that fills up at several
// points, a clip cut short (a frame in the middle that cannot be read, with
// and without a full disk before it), a frame file that is a FIFO. Each run
// has a fresh small file system of its own.
TEST_F(ExtractorTest, AFailedRunLeavesAndShowsWhatWritingTheFilesInTurnDoes) {
    // 30 frames of 97 x 61: 17.9 KB, five pages, a frame file.
    const fs::path clip = out_ / "clip97.avi";
    testing_support::MakeClip(clip, 30, 97, 61);
    const fs::path cut = out_ / "cut.avi";
    fs::copy_file(clip, cut);
    fs::resize_file(cut, fs::file_size(clip) / 2);
    struct Row {
        const char* what;
        fs::path clip;
        std::size_t pages;
        std::function<void(const fs::path&)> prepare;
    };
    const Row rows[] = {
        {"a full disk at the first frame", clip, 3, {}},
        {"a full disk at frame 7", clip, 38, {}},
        {"a full disk at frame 22", clip, 113, {}},
        {"cut short", cut, 256, {}},
        {"cut short, the disk full before", cut, 40, {}},
        {"a FIFO at frame 7", clip, 256,
         [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "f0007.bmp").c_str(), 0600), 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto inTurn =
            testing_support::InSmallFileSystem(row.pages * 4096, [&](const fs::path& dir) {
                if (row.prepare) row.prepare(dir);
                return testing_support::FolderState(
                    dir, ExtractedInTurn(row.clip, (dir / "f").string(), 0, 29));
            });
        if (!inTurn) GTEST_SKIP() << "no small file system can be made here";
        const auto ours =
            testing_support::InSmallFileSystem(row.pages * 4096, [&](const fs::path& dir) {
                if (row.prepare) row.prepare(dir);
                ModalDriver driver;
                bool ended = false;
                OnMain(driver, row.clip.string(), (dir / "f").string(), &ended);
                OnRange(driver, QString("0"), QString("29"));
                theApp.InitInstance();
                return testing_support::FolderState(
                    dir, driver.boxes.empty() ? "" : driver.boxes[0].text.toStdString());
            });
        EXPECT_EQ(ours, inTurn);
        EXPECT_FALSE(inTurn->ends_with("\n")) << "the run fails";
    }
}

// A frame file of the range that is the clip itself, by its own name or a
// link to it, would destroy the clip: the run writes nothing, says so, and the
// main dialog stays. A link to the clip outside the range changes nothing.
TEST_F(ExtractorTest, AFrameFileThatIsTheClipIsRefusedBeforeAnythingIsWritten) {
    struct Row {
        const char* what;
        const char* clipName;  // where the clip lies in the output folder
        const char* link;      // a frame file linked to it, "s:" symbolic or "h:" hard
        const char* to;
        bool refused;
    };
    const Row rows[] = {
        {"the clip named as frame 3", "f0003.bmp", nullptr, "5", true},
        {"a symbolic link", "clip.avi", "s:f0002.bmp", "5", true},
        {"a hard link", "clip.avi", "h:f0004.bmp", "5", true},
        {"a link after the range", "clip.avi", "s:f0009.bmp", "5", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(out_);
        fs::create_directories(out_);
        const fs::path clip = out_ / row.clipName;
        fs::copy_file(Clip(), clip);
        if (row.link != nullptr) {
            const fs::path link = out_ / (row.link + 2);
            if (row.link[0] == 's')
                fs::create_symlink(clip, link);
            else
                fs::create_hard_link(clip, link);
        }
        const std::map<std::string, std::string> before = FilesIn(out_);
        ModalDriver driver;
        bool ended = true;
        OnMain(driver, clip.string(), Prefix(), &ended);
        OnRange(driver, QString("0"), QString(row.to));
        theApp.InitInstance();
        EXPECT_EQ(ended, !row.refused);
        if (row.refused) {
            ASSERT_EQ(driver.boxes.size(), 1u);
            EXPECT_EQ(driver.boxes[0].text, "Cannot save BMP file over the source AVI file");
            EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Warning);
            EXPECT_EQ(FilesIn(out_), before) << "nothing written";
        } else {
            EXPECT_TRUE(driver.boxes.empty());
            EXPECT_EQ(FramesIn(out_), (std::set<int>{0, 1, 2, 3, 4, 5, 9}));
        }
        EXPECT_EQ(FilesIn(out_)[row.clipName], FilesIn(Clip().parent_path())["clip250.avi"]);
        EXPECT_FALSE(HeldOpen(clip));
    }
}

TEST_F(ExtractorTest, EnterInEitherEditOrOnConvertStartsTheRun) {
    for (const int focus : {IDC_SOURCE_PATH, IDC_DEST_PREFIX, platform::dialogs::IDOK}) {
        SCOPED_TRACE(focus);
        ModalDriver driver;
        driver.OnDialog(IDD_EXTRACT, [&](Dialog& d, QWidget& w) {
            d.SetDlgItemText(IDC_SOURCE_PATH, QString::fromStdString(Clip().string()));
            d.SetDlgItemText(IDC_DEST_PREFIX, QString::fromStdString(Prefix()));
            d.GetDlgItem(focus)->setFocus(Qt::TabFocusReason);
            Key(w, Qt::Key_Return);
            if (w.isVisible()) Key(w, Qt::Key_Escape);
        });
        driver.OnDialog(IDD_RANGE, [](Dialog&, QWidget& w) { Key(w, Qt::Key_Escape); });
        theApp.InitInstance();
        EXPECT_EQ(driver.dialogsShown, (std::vector<int>{IDD_EXTRACT, IDD_RANGE}));
    }
}

// --- The range dialog's fields ---

struct RangeTexts {
    QString from;
    QString to;
    int refused;  // 0, IDC_FIRST_FRAME or IDC_LAST_FRAME
    std::int32_t first;
    std::int32_t last;
};

TEST_F(ExtractorTest, RangeFieldsAreValidatedFromFirst) {
    const RangeTexts rows[] = {
        {"0", "249", 0, 0, 249},
        {" 10 ", "\t12", 0, 10, 12},
        {"-1", "+5", 0, -1, 5},
        {"99999999999", "-99999999999", 0, 2147483647, -2147483647 - 1},
        {"abc", "5", IDC_FIRST_FRAME, 0, 0},
        {"", "", IDC_FIRST_FRAME, 0, 0},
        {"-0", "7", IDC_FIRST_FRAME, 0, 0},
        {"5", "", IDC_LAST_FRAME, 0, 0},
        {"5", "7x", IDC_LAST_FRAME, 0, 0},
    };
    for (const RangeTexts& row : rows) {
        SCOPED_TRACE(row.from.toStdString() + "|" + row.to.toStdString());
        ModalDriver driver;
        int focus = -1;
        QString selected;
        bool open = false;
        driver.OnDialog(IDD_RANGE, [&](Dialog& d, QWidget& w) {
            EditOf(d, IDC_FIRST_FRAME)->setText(row.from);
            EditOf(d, IDC_LAST_FRAME)->setText(row.to);
            Key(w, Qt::Key_Return);
            open = w.isVisible();
            focus = FocusId(d, w);
            if (auto* edit = qobject_cast<QLineEdit*>(w.focusWidget()))
                selected = edit->selectedText();
            if (open) Key(w, Qt::Key_Escape);
        });
        CRangeDlg range;
        range.m_firstFrame = 0;
        range.m_lastFrame = 0;
        const int result = range.DoModal();
        if (row.refused == 0) {
            EXPECT_EQ(result, platform::dialogs::IDOK);
            EXPECT_EQ(range.m_firstFrame, row.first);
            EXPECT_EQ(range.m_lastFrame, row.last);
            EXPECT_TRUE(driver.boxes.empty());
        } else {
            EXPECT_EQ(result, platform::dialogs::IDCANCEL);
            EXPECT_TRUE(open);
            ASSERT_EQ(driver.boxes.size(), 1u);
            EXPECT_EQ(driver.boxes[0].text, "Please enter an integer.");
            EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Warning);
            EXPECT_EQ(focus, row.refused);
            EXPECT_EQ(selected, row.refused == IDC_FIRST_FRAME ? row.from : row.to);
        }
    }
}

TEST_F(ExtractorTest, RangeEditsTakeTypedDigitsOnlyButAnyPastedText) {
    ModalDriver driver;
    QString typed;
    driver.OnDialog(IDD_RANGE, [&](Dialog& d, QWidget& w) {
        QLineEdit* from = EditOf(d, IDC_FIRST_FRAME);
        from->setFocus(Qt::TabFocusReason);
        from->clear();
        QTest::keyClicks(from, "a-1 2+");
        typed = from->text();
        QLineEdit* to = EditOf(d, IDC_LAST_FRAME);
        to->setFocus(Qt::TabFocusReason);
        to->clear();
        QGuiApplication::clipboard()->setText(" -7");
        QTest::keyClick(to, Qt::Key_V, Qt::ControlModifier);
        Key(w, Qt::Key_Return);
    });
    CRangeDlg range;
    EXPECT_EQ(range.DoModal(), platform::dialogs::IDOK);
    EXPECT_EQ(typed, "12");
    EXPECT_EQ(range.m_firstFrame, 12);
    EXPECT_EQ(range.m_lastFrame, -7);
}

// --- Focus, tab order, layout ---

TEST_F(ExtractorTest, FirstFocusAndTabOrderFollowTheTemplates) {
    struct Walk {
        int dialog;
        std::vector<int> order;  // the first is focused on opening
    };
    const Walk walks[] = {
        {IDD_EXTRACT,
         {platform::dialogs::IDOK, platform::dialogs::IDCANCEL, IDC_SOURCE_PATH, IDC_BROWSE,
          IDC_DEST_PREFIX, platform::dialogs::IDOK}},
        {IDD_RANGE,
         {platform::dialogs::IDOK, platform::dialogs::IDCANCEL, IDC_FIRST_FRAME, IDC_LAST_FRAME,
          platform::dialogs::IDOK}},
    };
    for (const Walk& walk : walks) {
        ModalDriver driver;
        std::vector<int> seen;
        std::vector<int> back;
        const auto record = [&](Dialog& d, QWidget& w) {
            seen.push_back(FocusId(d, w));
            for (std::size_t i = 1; i < walk.order.size(); ++i) {
                Key(w, Qt::Key_Tab);
                seen.push_back(FocusId(d, w));
            }
            Key(w, Qt::Key_Backtab);
            back.push_back(FocusId(d, w));
            Key(w, Qt::Key_Escape);
        };
        driver.OnDialog(walk.dialog, record);
        if (walk.dialog == IDD_EXTRACT) {
            theApp.InitInstance();
        } else {
            CRangeDlg range;
            range.DoModal();
        }
        EXPECT_EQ(seen, walk.order) << walk.dialog;
        EXPECT_EQ(back, std::vector<int>{walk.order[walk.order.size() - 2]});
    }
}

TEST_F(ExtractorTest, ControlsArePlacedInDialogUnitsOfAnEightPointSansSerif) {
    ModalDriver driver;
    driver.OnDialog(IDD_EXTRACT, [&](Dialog& d, QWidget& w) {
        EXPECT_EQ(w.windowTitle(), "Kelvado");
        EXPECT_EQ(w.windowIconText(), "Kelvado") << "the taskbar entry's name";
        const QFontInfo font(w.font());
        EXPECT_EQ(font.pointSize(), 8);
        EXPECT_EQ(font.styleHint(), QFont::SansSerif);
        const QFontMetrics metrics(w.font());
        const double unitX =
            metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
            52.0;
        const int baseX = static_cast<int>(unitX + 0.5);
        const int baseY = metrics.height();
        const auto px = [](int du, int base, int per) { return (du * base + per / 2) / per; };
        EXPECT_EQ(w.size(), QSize(px(283, baseX, 4), px(105, baseY, 8)));
        const std::pair<int, QRect> placed[] = {
            {platform::dialogs::IDOK, {7, 84, 50, 14}},
            {platform::dialogs::IDCANCEL, {226, 84, 50, 14}},
            {IDC_SOURCE_PATH, {65, 26, 146, 14}},
            {IDC_BROWSE, {221, 26, 50, 14}},
            {IDC_DEST_PREFIX, {65, 50, 145, 14}},
        };
        for (const auto& [id, du] : placed) {
            const QRect expected(px(du.x(), baseX, 4), px(du.y(), baseY, 8),
                                 px(du.width(), baseX, 4), px(du.height(), baseY, 8));
            EXPECT_EQ(d.GetDlgItem(id)->geometry(), expected) << id;
        }
        Key(w, Qt::Key_Escape);
    });
    theApp.InitInstance();
}

// --- Window menu, about box, help, icon ---

TEST_F(ExtractorTest, WindowMenuOffersAboutByAltSpaceAndRightClick) {
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Alt+Space" : "right-click");
        ModalDriver driver;
        QStringList items;
        QPoint mainCentre;
        QPoint aboutCentre;
        QStringList aboutTexts;
        driver.OnMenu([&](QMenu& menu) {
            for (QAction* action : menu.actions()) {
                items << (action->isSeparator() ? QString("-") : action->text());
            }
            QTest::keyClick(&menu, Qt::Key_A);
        });
        driver.OnDialog(IDD_ABOUT, [&](Dialog&, QWidget& w) {
            aboutCentre = w.frameGeometry().center();
            for (QLabel* label : w.findChildren<QLabel*>()) {
                if (!label->text().isEmpty()) aboutTexts << label->text();
            }
            Key(w, Qt::Key_Return);
        });
        driver.OnDialog(IDD_EXTRACT, [&](Dialog&, QWidget& w) {
            mainCentre = w.frameGeometry().center();
            if (byKey) {
                Key(w, Qt::Key_Space, Qt::AltModifier);
            } else {
                const QPoint background(4, 4);
                QContextMenuEvent click(QContextMenuEvent::Mouse, background,
                                        w.mapToGlobal(background));
                QApplication::sendEvent(&w, &click);
            }
            EXPECT_TRUE(w.isVisible());
            Key(w, Qt::Key_Escape);
        });
        theApp.InitInstance();
        EXPECT_EQ(items, (QStringList{"&Move", "&Close", "-", "&About Kelvado..."}));
        EXPECT_EQ(driver.dialogsShown, (std::vector<int>{IDD_EXTRACT, IDD_ABOUT}));
        EXPECT_EQ(aboutTexts, (QStringList{"Kelvado Version 1.0", "Kelvado Application 1.0.0.1"}));
        // Centred over the main dialog, give or take the window frame.
        EXPECT_LE((aboutCentre - mainCentre).manhattanLength(), 8);
    }
}

TEST_F(ExtractorTest, F1InEveryDialogReportsThatHelpCannotBeLaunched) {
    for (const int dialog : {IDD_EXTRACT, IDD_RANGE, IDD_ABOUT}) {
        SCOPED_TRACE(dialog);
        ModalDriver driver;
        bool open = false;
        driver.OnDialog(dialog, [&](Dialog&, QWidget& w) {
            Key(w, Qt::Key_F1);
            open = w.isVisible();
            Key(w, Qt::Key_Escape);
        });
        driver.OnDialog(IDD_EXTRACT, [&](Dialog& d, QWidget& w) {
            if (dialog == IDD_EXTRACT) {
                Key(w, Qt::Key_F1);
                open = w.isVisible();
            } else if (dialog == IDD_RANGE) {
                d.SetDlgItemText(IDC_SOURCE_PATH, QString::fromStdString(Clip().string()));
                Key(w, Qt::Key_Return);
            } else {
                d.SendSysCommand(ID_SYS_ABOUT);
            }
            Key(w, Qt::Key_Escape);
        });
        theApp.InitInstance();
        EXPECT_TRUE(open);
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].text, "Failed to launch help.");
        EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Warning);
    }
}

TEST_F(ExtractorTest, MinimisedMainDialogPaintsItsIconCentred) {
    ModalDriver driver;
    QImage painted;
    QIcon windowIcon;
    driver.OnDialog(IDD_EXTRACT, [&](Dialog&, QWidget& w) {
        windowIcon = w.windowIcon();
        w.showMinimized();
        // The dialog's own painting; a minimised window shows no controls.
        painted = QImage(w.size(), QImage::Format_RGB32);
        w.render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        w.showNormal();
        Key(w, Qt::Key_Escape);
    });
    theApp.InitInstance();
    ASSERT_FALSE(painted.isNull());
    EXPECT_FALSE(windowIcon.pixmap(32, 32).isNull());
    EXPECT_FALSE(windowIcon.pixmap(16, 16).isNull());

    // The icon drawn the same way on the background colour, at (w - 32 + 1) / 2.
    QImage expected(painted.size(), QImage::Format_RGB32);
    expected.fill(painted.pixel(0, 0));
    {
        QPainter painter(&expected);
        painter.drawPixmap((painted.width() - 31) / 2, (painted.height() - 31) / 2,
                           platform::dialogs::LoadIcon(Resources(), IDI_APP).pixmap(32, 32));
    }
    EXPECT_EQ(painted, expected);
}

TEST_F(ExtractorTest, BrowseSetsTheChosenPathAndCancelKeepsTheText) {
    for (const bool choose : {true, false}) {
        ModalDriver driver;
        QString after;
        driver.OnFileDialog([&](platform::widgets::FileChooser& d) {
            if (!choose) {
                d.reject();
                return;
            }
            d.SetFolder(out_.string());  // browsed there
            testing_support::TypeName(d, "holiday");
        });
        driver.OnDialog(IDD_EXTRACT, [&](Dialog& d, QWidget& w) {
            d.SetDlgItemText(IDC_SOURCE_PATH, "typed by hand");
            qobject_cast<QAbstractButton*>(d.GetDlgItem(IDC_BROWSE))->click();
            after = d.GetDlgItemText(IDC_SOURCE_PATH);
            Key(w, Qt::Key_Escape);
        });
        theApp.InitInstance();
        EXPECT_EQ(after, choose ? QString::fromStdString((out_ / "holiday.avi").string())
                                : QString("typed by hand"));
    }
}

// A clip in a folder whose names are no UTF-8 (Latin-1 "é"), chosen in the
// open dialog, is opened exactly; so is a prefix in that folder, pasted as the
// source field shows it.
TEST_F(ExtractorTest, NamesThatAreNoUtf8AreOpenedAndWrittenExactly) {
    const fs::path folder = out_ / "clips\xe9";
    fs::create_directories(folder);
    fs::copy_file(Clip(), folder / "caf\xe9.avi");
    const auto item = [](platform::widgets::FileChooser& d, const char* shown) {
        const QList<QListWidgetItem*> found =
            d.List()->findItems(QString::fromUtf8(shown), Qt::MatchExactly);
        return found.size() == 1 ? found[0] : nullptr;
    };
    ModalDriver driver;
    driver.OnFileDialog([&](platform::widgets::FileChooser& d) {
        d.SetFolder(out_.string());
        QListWidgetItem* clips = item(d, "clips\uFFFD");
        ASSERT_NE(clips, nullptr);
        d.List()->setCurrentItem(clips);
        QTest::keyClick(d.List(), Qt::Key_Return);  // opens the folder
        QListWidgetItem* clip = item(d, "caf\uFFFD.avi");
        ASSERT_NE(clip, nullptr);
        d.List()->setCurrentItem(clip);
        QTest::keyClick(d.List(), Qt::Key_Return);  // chooses the file
    });
    QString shownSource;
    bool ended = false;
    driver.OnDialog(IDD_EXTRACT, [&](Dialog& d, QWidget& w) {
        qobject_cast<QAbstractButton*>(d.GetDlgItem(IDC_BROWSE))->click();
        shownSource = d.GetDlgItemText(IDC_SOURCE_PATH);
        const QString shownFolder = shownSource.left(shownSource.lastIndexOf(u'/'));
        d.SetDlgItemText(IDC_DEST_PREFIX, shownFolder + "/f");
        Key(w, Qt::Key_Return);
        ended = !w.isVisible();
        if (!ended) Key(w, Qt::Key_Escape);
    });
    OnRange(driver, QString("0"), QString("2"));
    theApp.InitInstance();
    EXPECT_EQ(shownSource, QString::fromStdString(out_.string()) +
                               QString::fromUtf8("/clips\uFFFD/caf\uFFFD.avi"));
    EXPECT_TRUE(driver.boxes.empty()) << driver.boxes.front().text.toStdString();
    EXPECT_TRUE(ended);
    EXPECT_EQ(FramesIn(folder), (std::set<int>{0, 1, 2}));
}

}  // namespace
