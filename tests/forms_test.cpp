// The form controls on real Qt widgets: the error box rule and guard, file
// masks and list order, the file list's reading, selection and edit rules,
// the directory list, drives, filters, scroll bars, the save dialog and the
// form built from a description.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/forms/application.h"
#include "gui/forms/controls.h"
#include "gui/forms/filecontrols.h"
#include "gui/forms/form.h"
#include "gui/forms/rgbrow.h"
#include "gui/forms/savedialog.h"
#include "gui/widgets/captionfit.h"
#include "gui/widgets/filechooser.h"
#include "gui/widgets/filenames.h"
#include "image/cpufeatures.h"
#include "tests/support/modaldriver.h"
#include "tests/support/scratchdir.h"

// Readable QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

namespace fs = std::filesystem;
using namespace platform::forms;
using platform::Bitmap;
using platform::ColourValue;

// One application object for the test program; error boxes are collected.
class FormsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Made once and left to the end of the program: a QApplication must
        // not be destroyed during static destruction.
        static int argc = 0;
        static Application* app = new Application(argc, nullptr);
        app->SetTitle("Test title");
        application_ = app;
    }
    void SetUp() override { application_->SetTitle("Test title"); }

    // The test folder and a path in it, as bytes.
    std::string Dir() const { return dir_.Path().string(); }
    std::string Path(std::string_view name) const { return Dir() + '/' + std::string(name); }

    // A file list over the test folder, read with `mask`; shown when it is to
    // take mouse and key events.
    std::unique_ptr<FileListBox> ListOf(const QString& mask, Edit* edit = nullptr,
                                        bool shown = false) const {
        auto list = std::make_unique<FileListBox>("FileListBox1", nullptr);
        list->SetMultiSelect(true);
        list->SetFileEdit(edit);
        list->SetDirectory(Dir());
        list->SetMask(mask);
        list->Loaded();
        if (shown) {
            list->resize(200, 200);
            list->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        }
        return list;
    }

    // A horizontal 0-100 scroll bar on screen that records each OnChange.
    std::unique_ptr<ScrollBar> ShownScrollBar(int width, std::vector<int>& seen) const {
        auto bar = std::make_unique<ScrollBar>("btScrollBarCol", Qt::Horizontal, nullptr);
        bar->setRange(0, 100);
        bar->setGeometry(0, 0, width, 20);
        bar->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
        bar->OnChange = [&seen, b = bar.get()](Component*) { seen.push_back(b->Position()); };
        return bar;
    }
    void Touch(std::string_view name) const { std::ofstream(Path(name)) << "x"; }

    static inline Application* application_ = nullptr;
    testing_support::ModalDriver driver_;  // answers the error boxes and file dialogs
    const testing_support::ScratchDir dir_{TEST_BINARY_DIR};
};

std::vector<std::string> Names(const FileListBox& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Item(i));
    return names;
}

std::vector<int> SelectedRows(const FileListBox& list) {
    std::vector<int> rows;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Selected(i)) rows.push_back(i);
    return rows;
}

TEST(ErrorBoxText, AddsAFullStopAfterCharactersThatSortAfterIt) {
    const struct {
        std::string message, shown;
    } cases[] = {
        {"File access denied", "File access denied."},
        {"I/O error 103", "I/O error 103."},
        {"List index out of bounds (3)", "List index out of bounds (3)"},
        {"Ends with a stop.", "Ends with a stop."},
        {"Ends with a comma,", "Ends with a comma,"},
        {"Cannot open file /tmp/f\xc3\xa9", "Cannot open file /tmp/f\xc3\xa9."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

// Each kernel of the row conversion over rows of every length up to a few
// vectors of eight, so that whole vectors and the tail both meet every byte
// position; nothing past the row's end is touched.
struct RowKernel {
    const char* name;
    void (*convert)(QRgb*, std::size_t);
};
void PrintTo(const RowKernel& kernel, std::ostream* out) {
    *out << kernel.name;
}
class RgbRowKernels : public testing::TestWithParam<RowKernel> {};

TEST_P(RgbRowKernels, MatchToQRgbAtEveryRowLength) {
    constexpr QRgb kSentinel = 0x12345678u;
    for (std::size_t length = 0; length <= 40; ++length) {
        std::vector<QRgb> row(length + 1, kSentinel);
        for (std::size_t i = 0; i < length; ++i) row[i] = ColourValue(i * 2654435761u + length);
        const std::vector<QRgb> colours(row.begin(), row.end() - 1);
        GetParam().convert(row.data(), length);
        for (std::size_t i = 0; i < length; ++i)
            ASSERT_EQ(row[i], ToQRgb(colours[i])) << "length " << length << ", pixel " << i;
        EXPECT_EQ(row[length], kSentinel) << "length " << length;
    }
}

// The plain kernel, the choice, and the AVX2 kernel where the processor has it.
std::vector<RowKernel> RgbRowKernelsHere() {
    std::vector<RowKernel> kernels{{"Plain", &ToQRgbRowPlain}, {"Chosen", &ToQRgbRow}};
#if defined(__x86_64__)
    if (platform::HasAvx2()) kernels.push_back({"Avx2", &ToQRgbRowAvx2});
#endif
    return kernels;
}

INSTANTIATE_TEST_SUITE_P(Forms, RgbRowKernels, testing::ValuesIn(RgbRowKernelsHere()),
                         [](const testing::TestParamInfo<RowKernel>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FormsTest, AnExceptionLeavingAHandlerIsShownAndTheProgramGoesOn) {
    Button button("Button1", nullptr);
    int calls = 0;
    button.OnClick = [&](Component* sender) {
        EXPECT_EQ(sender, &button);
        if (++calls == 1) throw std::runtime_error("File access denied");
        throw 42;  // not an exception class
    };
    button.click();
    button.click();
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(driver_.boxes.size(), 2u);
    EXPECT_EQ(driver_.boxes[0].caption, "Test title");
    EXPECT_EQ(driver_.boxes[0].text, "File access denied.");
    EXPECT_EQ(driver_.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(driver_.boxes[1].text, "Unknown exception.");
    EXPECT_FALSE(application_->InHandler());
}

// However short its text, an error box is as wide as its caption needs; a
// caption longer than the screen is wide makes the box as wide as the screen.
TEST_F(FormsTest, ErrorBoxIsAsWideAsItsCaptionNeeds) {
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    const QString captions[] = {"T", "Anim converter V0.1", QString(300, u'W')};
    Button button("Button1", nullptr);
    button.OnClick = [](Component*) { throw std::runtime_error("Disk full"); };
    for (const QString& caption : captions) {
        application_->SetTitle(caption.toStdString());
        driver_.boxes.clear();
        button.click();
        ASSERT_EQ(driver_.boxes.size(), 1u);
        const int needs = platform::widgets::CaptionWidth(caption, QApplication::font());
        EXPECT_GE(driver_.boxes[0].width, std::min(needs, screenWidth - 40)) << caption.size();
        EXPECT_LE(driver_.boxes[0].width, screenWidth) << caption.size();
    }
}

TEST(VolumeRootOf, TheLongestRootHoldingThePath) {
    const std::vector<std::string> roots{"/", "/work", "/work/data"};
    EXPECT_EQ(VolumeRootOf("/work/data/frames", roots), "/work/data");
    EXPECT_EQ(VolumeRootOf("/work/main", roots), "/work");
    EXPECT_EQ(VolumeRootOf("/work", roots), "/work");
    EXPECT_EQ(VolumeRootOf("/workshop", roots), "/");
    EXPECT_EQ(VolumeRootOf("/", roots), "/");
}

TEST_F(FormsTest, FileListShowsMatchingPlainFilesInCaseInsensitiveCharacterOrder) {
    for (const char* name : {"f1001.bmp", "f10000.bmp", "F0001.BMP", "f0000.bmp", "f1000.bmp",
                             "f0999.bmp", ".hidden.bmp", "notes.txt", "README"})
        Touch(name);
    ASSERT_TRUE(fs::create_directory(dir_.Path() / "folder.bmp"));
    fs::create_symlink(dir_.Path() / "gone", dir_.Path() / "dangling.bmp");

    auto owned = ListOf("*.bmp");
    FileListBox& list = *owned;
    EXPECT_EQ(Names(list), (std::vector<std::string>{"f0000.bmp", "F0001.BMP", "f0999.bmp",
                                                     "f1000.bmp", "f10000.bmp", "f1001.bmp"}));

    list.SetMask("*.txt;readme");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"notes.txt", "README"}));
    list.SetMask("*.*");
    EXPECT_EQ(list.Count(), 8);
    EXPECT_THROW(list.Item(8), ListError);
    try {
        list.Selected(9);
        FAIL();
    } catch (const ListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (9)");
    }
}

TEST_F(FormsTest, FileListIsReadOnlyWhenDirectoryOrMaskReallyChanges) {
    Touch("a.bmp");
    Touch("b.bmp");
    Edit edit("Edit1", nullptr);
    auto owned = ListOf("*.bmp", &edit);
    FileListBox& list = *owned;
    EXPECT_EQ(edit.Text(), "*.bmp");
    list.item(1)->setSelected(true);

    Touch("c.bmp");
    list.SetDirectory(Dir() + "/.");
    list.SetMask("*.bmp");
    EXPECT_EQ(list.Count(), 2) << "the same folder and mask again read nothing";
    EXPECT_EQ(SelectedRows(list), std::vector<int>{1});

    list.SetMask("*.BMP");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.SelCount(), 0) << "a rebuild clears the selection";
    EXPECT_EQ(edit.Text(), "*.BMP");
}

// Mouse and keyboard selection on a shown list, one OnClick per change.
TEST_F(FormsTest, FileListExtendedSelectionByMouseAndKeys) {
    for (int i = 0; i < 6; ++i) Touch(QString("f%1.bmp").arg(i).toStdString());
    auto owned = ListOf("*.bmp", nullptr, true);
    FileListBox& list = *owned;
    int clicks = 0;
    list.OnClick = [&](Component*) { ++clicks; };

    auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers,
                          list.visualItemRect(list.item(row)).center());
    };
    const struct {
        const char* action;
        std::function<void()> act;
        std::vector<int> selected;
        int current;
        int clicks;
    } steps[] = {
        {"click 1", [&] { click(1, Qt::NoModifier); }, {1}, 1, 1},
        {"click 1 again", [&] { click(1, Qt::NoModifier); }, {1}, 1, 1},
        {"ctrl+click 3", [&] { click(3, Qt::ControlModifier); }, {1, 3}, 3, 2},
        {"shift+click 5", [&] { click(5, Qt::ShiftModifier); }, {3, 4, 5}, 5, 3},
        {"ctrl+click 4", [&] { click(4, Qt::ControlModifier); }, {3, 5}, 4, 4},
        {"up", [&] { QTest::keyClick(&list, Qt::Key_Up); }, {3}, 3, 5},
        {"shift+down",
         [&] { QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier); },
         {3, 4},
         4,
         6},
        {"ctrl+down",
         [&] { QTest::keyClick(&list, Qt::Key_Down, Qt::ControlModifier); },
         {3, 4},
         5,
         7},
        {"ctrl+space",
         [&] { QTest::keyClick(&list, Qt::Key_Space, Qt::ControlModifier); },
         {3, 4, 5},
         5,
         8},
        {"home", [&] { QTest::keyClick(&list, Qt::Key_Home); }, {0}, 0, 9},
        {"home again", [&] { QTest::keyClick(&list, Qt::Key_Home); }, {0}, 0, 9},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(SelectedRows(list), step.selected) << step.action;
        EXPECT_EQ(list.ItemIndex(), step.current) << step.action;
        EXPECT_EQ(clicks, step.clicks) << step.action;
    }
}

// The edit shows the current item's name when it is selected, else the mask;
// refreshed after a handler that returned, only for another current item.
TEST_F(FormsTest, FileEditRefreshRules) {
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) Touch(name);
    Edit edit("Edit1", nullptr);
    auto owned = ListOf("*.bmp", &edit, true);
    FileListBox& list = *owned;
    list.OnClick = [&](Component*) {
        if (list.ItemIndex() == 3) throw std::runtime_error("Bitmap image is not valid");
    };
    auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers,
                          list.visualItemRect(list.item(row)).center());
    };

    click(1, Qt::NoModifier);
    EXPECT_EQ(edit.Text(), "b.bmp");
    click(1, Qt::ControlModifier);  // deselected, but still the current item
    EXPECT_EQ(SelectedRows(list), std::vector<int>{});
    EXPECT_EQ(edit.Text(), "b.bmp");
    click(2, Qt::ControlModifier);
    EXPECT_EQ(edit.Text(), "c.bmp");
    click(0, Qt::ControlModifier);
    click(0, Qt::ControlModifier);  // same current item: no refresh
    EXPECT_EQ(edit.Text(), "a.bmp");
    click(3, Qt::NoModifier);  // the handler fails: the edit keeps its text
    EXPECT_EQ(edit.Text(), "a.bmp");
    ASSERT_EQ(driver_.boxes.size(), 1u);
    EXPECT_EQ(driver_.boxes[0].text, "Bitmap image is not valid.");
    click(1, Qt::NoModifier);
    EXPECT_EQ(edit.Text(), "b.bmp");

    int previews = 0;
    list.OnClick = [&](Component*) { ++previews; };
    list.SetMask("*.BMP");
    EXPECT_EQ(edit.Text(), "*.BMP") << "a rebuild shows the mask";
    EXPECT_EQ(previews, 0) << "and runs no handler";
}

TEST_F(FormsTest, DirectoryListShowsThePathAndSortedVisibleSubfolders) {
    QDir root(QString::fromStdString(Dir()));
    for (const char* name : {"beta", "Alpha", ".hidden", "gamma"}) ASSERT_TRUE(root.mkdir(name));
    Touch("beta/f0000.bmp");
    Touch("not-a-folder");

    FileListBox files("FileListBox1", nullptr);
    files.SetMask("*.bmp");
    files.Loaded();
    DirectoryListBox dirs("DirectoryListBox1", nullptr);
    dirs.SetFileList(&files);
    dirs.SetDirectory(Dir());
    EXPECT_EQ(files.Directory(), Dir());

    std::vector<QString> texts;
    for (int i = 0; i < dirs.count(); ++i) texts.push_back(dirs.item(i)->text());
    const std::string drive = VolumeRootOf(Dir(), MountedVolumeRoots());
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts.front(), QString::fromStdString(drive));
    EXPECT_EQ((std::vector<QString>(texts.end() - 4, texts.end())),
              (std::vector<QString>{QString::fromStdString(dir_.Path().filename().string()),
                                    "Alpha", "beta", "gamma"}));

    dirs.resize(300, 400);
    dirs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dirs));
    QListWidgetItem* beta = dirs.item(static_cast<int>(texts.size()) - 2);
    dirs.scrollToItem(beta);
    const QPoint onBeta = dirs.visualItemRect(beta).center();
    QTest::mouseClick(dirs.viewport(), Qt::LeftButton, {}, onBeta);
    EXPECT_EQ(dirs.Directory(), Dir()) << "a single click chooses nothing";
    QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {}, onBeta);
    EXPECT_EQ(dirs.Directory(), Path("beta"));
    EXPECT_EQ(files.Directory(), dirs.Directory());
    EXPECT_EQ(Names(files), std::vector<std::string>{"f0000.bmp"});

    // Enter on the parent folder goes back up.
    dirs.setCurrentRow(dirs.count() - 2);
    QTest::keyClick(&dirs, Qt::Key_Return);
    EXPECT_EQ(dirs.Directory(), Dir());
    EXPECT_EQ(files.Count(), 0);
}

// Names that are no UTF-8 (Latin-1 "é", 0xE9) are listed, shown with a
// stand-in for the byte, and kept as their bytes: the file list gives them
// back exactly, the folder list opens such a folder.
TEST_F(FormsTest, NamesThatAreNoUtf8AreListedShownAndKeptAsBytes) {
    Touch("caf\xe9.bmp");
    Touch("plain.bmp");
    ASSERT_TRUE(std::filesystem::create_directory(Path("clips\xe9")));
    Touch("clips\xe9/f\xe9.bmp");
    const QString standIn(QChar(0xFFFD));

    Edit edit("Edit1", nullptr);
    auto owned = ListOf("*.bmp", &edit, true);
    FileListBox& files = *owned;
    EXPECT_EQ(Names(files), (std::vector<std::string>{"caf\xe9.bmp", "plain.bmp"}));
    EXPECT_EQ(files.item(0)->text(), "caf" + standIn + ".bmp");
    QTest::mouseClick(files.viewport(), Qt::LeftButton, {},
                      files.visualItemRect(files.item(0)).center());
    EXPECT_EQ(edit.text(), "caf" + standIn + ".bmp");
    EXPECT_EQ(files.FileName(), "caf\xe9.bmp");

    DirectoryListBox dirs("DirectoryListBox1", nullptr);
    dirs.SetFileList(&files);
    dirs.SetDirectory(Dir());
    const QList<QListWidgetItem*> clips = dirs.findItems("clips" + standIn, Qt::MatchExactly);
    ASSERT_EQ(clips.size(), 1);
    dirs.setCurrentItem(clips[0]);
    QTest::keyClick(&dirs, Qt::Key_Return);
    EXPECT_EQ(dirs.Directory(), Path("clips\xe9"));
    EXPECT_EQ(dirs.item(dirs.count() - 1)->text(), "clips" + standIn) << "the chosen folder";
    EXPECT_EQ(Names(files), std::vector<std::string>{"f\xe9.bmp"});
}

TEST_F(FormsTest, DriveComboSelectsTheStartDrive) {
    DriveComboBox drives("DriveComboBox1", nullptr);
    const std::vector<std::string> roots = MountedVolumeRoots();
    ASSERT_FALSE(roots.empty());
    EXPECT_NE(drives.findText("/"), -1);
    EXPECT_EQ(drives.count(), static_cast<int>(roots.size()));
    EXPECT_EQ(drives.Drive(), VolumeRootOf(platform::widgets::CurrentFolder(), roots));

    DirectoryListBox dirs("DirectoryListBox1", nullptr);
    dirs.SetDirectory(Dir());
    drives.SetDirList(&dirs);
    drives.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drives));
    // Choosing the drive the list is on changes nothing; another moves to its root.
    drives.setCurrentIndex(drives.findText(QString::fromStdString(dirs.Drive())));
    emit drives.activated(drives.currentIndex());
    EXPECT_EQ(dirs.Directory(), Dir());
    if (dirs.Drive() != "/") {
        emit drives.activated(drives.findText("/"));
        EXPECT_EQ(dirs.Directory(), "/");
    }
}

TEST_F(FormsTest, FilterComboSetsTheMaskAndTheSameFilterReadsNothing) {
    Touch("a.bmp");
    Touch("b.txt");
    auto owned = ListOf("*.bmp");
    FileListBox& list = *owned;
    FilterComboBox filter("FilterComboBox1", nullptr);
    filter.SetFilter("BitMap (*.bmp)|*.bmp|All files (*.*)|*.*");
    filter.SetFileList(&list);
    ASSERT_EQ(filter.count(), 2);
    EXPECT_EQ(filter.itemText(1), "All files (*.*)");
    filter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&filter));

    QTest::keyClick(&filter, Qt::Key_Down);
    EXPECT_EQ(list.Mask(), "*.*");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a.bmp", "b.txt"}));
    Touch("c.txt");
    emit filter.activated(1);
    EXPECT_EQ(list.Count(), 2);
    QTest::keyClick(&filter, Qt::Key_Up);
    EXPECT_EQ(Names(list), std::vector<std::string>{"a.bmp"});
}

TEST_F(FormsTest, ScrollBarStepsByOneAndReportsRealChangesOnly) {
    std::vector<int> seen;
    auto owned = ShownScrollBar(200, seen);
    ScrollBar& bar = *owned;

    const struct {
        Qt::Key key;
        int position;
    } keys[] = {{Qt::Key_Right, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_Down, 3},    {Qt::Key_End, 100},
                {Qt::Key_End, 100}, {Qt::Key_Right, 100},  {Qt::Key_PageUp, 99}, {Qt::Key_Left, 98},
                {Qt::Key_Up, 97},   {Qt::Key_Home, 0},     {Qt::Key_Left, 0}};
    for (const auto& k : keys) {
        QTest::keyClick(&bar, k.key);
        EXPECT_EQ(bar.Position(), k.position) << k.key;
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 100, 99, 98, 97, 0}));

    // The arrows and the trough, by either button: one step each.
    seen.clear();
    const QPoint rightArrow(bar.width() - 3, 10);
    const QPoint trough(bar.width() - 40, 10);
    const QPoint leftArrow(3, 10);
    const struct {
        Qt::MouseButton button;
        QPoint at;
        int position;
    } clicks[] = {
        {Qt::LeftButton, rightArrow, 1},  {Qt::LeftButton, trough, 2},
        {Qt::MiddleButton, trough, 3},    {Qt::MiddleButton, rightArrow, 4},
        {Qt::MiddleButton, leftArrow, 3}, {Qt::LeftButton, leftArrow, 2},
    };
    for (const auto& c : clicks) {
        QTest::mouseClick(&bar, c.button, {}, c.at);
        EXPECT_EQ(bar.Position(), c.position) << c.button << " at " << c.at.x();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 3, 2}));
}

TEST_F(FormsTest, ScrollBarReportsPositionsWhileTheThumbIsDragged) {
    std::vector<int> seen;
    auto owned = ShownScrollBar(300, seen);
    ScrollBar& bar = *owned;

    // Where the style draws the thumb.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.pageStep = bar.pageStep();
    option.singleStep = 1;
    const QRect thumb = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                    QStyle::SC_ScrollBarSlider, &bar);
    QPoint at = thumb.center();
    QTest::mousePress(&bar, Qt::LeftButton, {}, at);
    for (int step = 0; step < 3; ++step) {
        at.rx() += 40;
        QMouseEvent move(QEvent::MouseMove, at, bar.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&bar, &move);
        ASSERT_EQ(static_cast<int>(seen.size()), step + 1) << "each drag step reports";
        EXPECT_EQ(seen.back(), bar.Position());
    }
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, at);
    EXPECT_EQ(seen.size(), 3u) << "the release moves nothing";
    EXPECT_LT(seen[0], seen[1]);
    EXPECT_LT(seen[1], seen[2]);
}

// The real save dialog, answered by typing into its name field.
TEST_F(FormsTest, SaveDialogOffersTheLastNameAndAddsTheDefaultExtension) {
    SaveDialog dialog("SaveDialog1");
    dialog.SetFilter("C64 Animation|*.ani|All files|*.*");
    dialog.SetDefaultExt("ani");
    dialog.SetInitialDir(Dir());
    dialog.SetOverwritePrompt(false);
    Touch("movie.dat");  // replaced without a question
    ASSERT_TRUE(fs::create_directory(dir_.Path() / "sub"));

    const struct {
        std::optional<QString> typed;  // nothing: Cancel
        std::string offeredFolder;
        QString offeredName;
        std::optional<std::string> chosen;  // nothing: the dialog was cancelled
    } steps[] = {
        {"movie", Dir(), "", Path("movie.ani")},
        {"movie.dat", Dir(), "movie.ani", Path("movie.dat")},
        {std::nullopt, Dir(), "movie.dat", std::nullopt},
        {QString::fromStdString(Path("sub/clip")), Dir(), "movie.dat", Path("sub/clip.ani")},
        {"..", Path("sub"), "clip.ani", std::nullopt},  // a folder typed: opened, not chosen
        {"../back", Path("sub"), "clip.ani", Path("back.ani")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed.value_or("(cancel)").toStdString());
        std::string offeredFolder;
        QString offeredName;
        std::string shownAfter;
        driver_.OnFileDialog([&](platform::widgets::FileChooser& chooser) {
            offeredFolder = chooser.Folder();
            offeredName = chooser.NameField()->text();
            if (step.typed)
                testing_support::TypeName(chooser, *step.typed);
            else
                chooser.reject();
            shownAfter = chooser.Folder();
        });
        const std::string before = dialog.FileName();
        EXPECT_EQ(dialog.Execute(), step.chosen.has_value());
        EXPECT_EQ(offeredFolder, step.offeredFolder);
        EXPECT_EQ(offeredName, step.offeredName);
        EXPECT_EQ(dialog.FileName(), step.chosen.value_or(before)) << "a cancel keeps the name";
        if (step.typed == "..") {
            EXPECT_EQ(shownAfter, Dir());
        }
    }
    EXPECT_EQ(driver_.unanswered, 0);
}

// What the save dialog lists for each of its filters: folders, then the files
// the filter's masks let through ("*.*" every name, with or without a dot).
TEST_F(FormsTest, SaveDialogFiltersListTheFilesTheyName) {
    for (const char* name : {"clip.ani", "README", "notes.txt", ".hidden.ani"}) Touch(name);
    ASSERT_TRUE(fs::create_directory(dir_.Path() / "sub"));
    SaveDialog dialog("SaveDialog1");
    dialog.SetFilter("C64 Animation|*.ani|All files|*.*");
    dialog.SetInitialDir(Dir());
    const struct {
        QString filter;
        std::vector<QString> names;
    } filters[] = {
        {"C64 Animation", {"sub", "clip.ani"}},
        {"All files", {"sub", "clip.ani", "notes.txt", "README"}},
    };
    std::vector<QString> offered;
    driver_.OnFileDialog([&](platform::widgets::FileChooser& chooser) {
        for (int i = 0; i < chooser.FilterBox()->count(); ++i)
            offered.push_back(chooser.FilterBox()->itemText(i));
        for (const auto& f : filters) {
            chooser.FilterBox()->setCurrentText(f.filter);
            EXPECT_EQ(testing_support::ShownNames(chooser), f.names) << f.filter.toStdString();
        }
        chooser.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(offered, (std::vector<QString>{"C64 Animation", "All files"}));
}

constexpr ComponentDescription kComponents[] = {
    {.name = "Button1",
     .kind = ComponentKind::kButton,
     .left = 10,
     .top = 20,
     .width = 75,
     .height = 25,
     .tabOrder = 1,
     .caption = "Go",
     .onClick = "Go"},
    {.name = "Edit1",
     .kind = ComponentKind::kEdit,
     .left = 10,
     .top = 60,
     .width = 100,
     .height = 24,
     .tabOrder = 0,
     .text = "*.bmp"},
    {.name = "Shape1",
     .kind = ComponentKind::kShape,
     .left = 120,
     .top = 60,
     .width = 80,
     .height = 50},
};
constexpr FormDescription kForm{.name = "Form1",
                                .className = "TForm1",
                                .left = 30,
                                .top = 40,
                                .clientWidth = 300,
                                .clientHeight = 200,
                                .caption = "Caption",
                                .borderStyle = BorderStyle::kSingle,
                                .fontName = "MS Sans Serif",
                                .fontHeight = -11,
                                .components = kComponents};

TEST_F(FormsTest, FormIsBuiltInPixelsFromItsDescription) {
    Form form;
    int goes = 0;
    form.Load(kForm, {{"Go", [&](Component*) { ++goes; }}});
    EXPECT_EQ(form.windowTitle(), "Caption");
    EXPECT_EQ(form.size(), QSize(300, 200));
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_EQ(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    auto* button = form.Find<Button>("Button1");
    EXPECT_EQ(button->geometry(), QRect(10, 20, 75, 25));
    EXPECT_EQ(button->text(), "Go");
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), form.Find<Edit>("Edit1")) << "the first in tab order";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(form.Find<Shape>("Shape1")->focusPolicy(), Qt::NoFocus);
    EXPECT_THROW(form.Find<Edit>("Button1"), FormError);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(goes, 1);

    form.showMaximized();
    QTest::qWait(10);
    EXPECT_EQ(button->geometry(), QRect(10, 20, 75, 25)) << "maximising moves no control";

    Form broken;
    EXPECT_THROW(broken.Load(kForm, {}), FormError) << "an event naming no method";

    constexpr ComponentDescription kUnlinked[] = {
        {.name = "FileListBox1", .kind = ComponentKind::kFileListBox, .fileEdit = "Edit9"}};
    FormDescription unlinked = kForm;
    unlinked.components = kUnlinked;
    Form dangling;
    EXPECT_THROW(dangling.Load(unlinked, {}), FormError) << "a link naming no component";
}

TEST_F(FormsTest, DrawingStaysOverTheControlsThroughRepaints) {
    Form form;
    form.Load(kForm, {{"Go", [](Component*) {}}});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    Bitmap bitmap;
    bitmap.SetSize(4, 3);
    bitmap.SetPixel(0, 0, 0x0000FF);  // red
    bitmap.SetPixel(3, 2, 0xFF0000);  // blue
    form.Draw(bitmap, 120, 60);

    for (int pass = 0; pass < 2; ++pass) {
        const QImage shot = form.grab().toImage();
        EXPECT_EQ(shot.pixel(120, 60), qRgb(255, 0, 0));
        EXPECT_EQ(shot.pixel(123, 62), qRgb(0, 0, 255));
        EXPECT_EQ(shot.pixel(121, 60), qRgb(255, 255, 255));
        EXPECT_EQ(shot.pixel(199, 109), qRgb(0, 0, 0)) << "the shape's outline beside it";
        EXPECT_EQ(shot.pixel(150, 80), qRgb(255, 255, 255)) << "the shape's fill";
        form.showMinimized();
        form.showNormal();
        form.repaint();
    }
}

}  // namespace

// What the screen shows of `form` now, from the window's last flush.
QImage OnScreen(const Form& form) {
    return form.screen()->grabWindow(form.winId()).toImage();
}

TEST_F(FormsTest, DrawingIsOnScreenAtOnceWithEveryPixelsColour) {
    Form form;
    form.Load(kForm, {{"Go", [](Component*) {}}});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    // 11 x 3: rows of the vector width and a tail; bits 24-31 carry nothing.
    Bitmap bitmap;
    bitmap.SetSize(11, 3);
    const auto colour = [](int x, int y) {
        return ColourValue(0x5A000000u | (x * 23) | (y * 71) << 8 |
                           ((x * 13 + y * 97) & 0xFF) << 16);
    };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x) bitmap.SetPixel(x, y, colour(x, y));

    form.Draw(bitmap, 120, 60);
    // No message processed in between: the drawing is on screen already.
    QImage shot = OnScreen(form);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 11; ++x) {
            const ColourValue c = colour(x, y);
            EXPECT_EQ(shot.pixel(120 + x, 60 + y),
                      qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF))
                << x << ", " << y;
        }
    }
    EXPECT_EQ(shot.pixel(131, 61), qRgb(255, 255, 255)) << "the shape beside the drawing";

    // A smaller drawing at the same point: the shape shows again around it.
    Bitmap small;
    small.SetSize(2, 2);
    small.SetPixel(0, 0, 0x00FF00);
    form.Draw(small, 120, 60);
    EXPECT_EQ(OnScreen(form).pixel(120, 60), qRgb(0, 255, 0));
    QCoreApplication::processEvents();
    shot = OnScreen(form);
    EXPECT_EQ(shot.pixel(120, 60), qRgb(0, 255, 0));
    EXPECT_EQ(shot.pixel(125, 61), qRgb(255, 255, 255));
}

TEST_F(FormsTest, ProgressBarFillsTheShareOfItsRangeReached) {
    ProgressBar bar("ProgressBar1", nullptr);
    bar.resize(161, 17);
    const QColor fill = bar.palette().color(QPalette::Highlight);
    // Filled pixels across the middle of the 161-pixel bar, at least and at most.
    const struct {
        int position;
        int least, most;
    } cases[] = {{0, 0, 0}, {1, 1, 2}, {50, 78, 82}, {100, 157, 159}, {150, 157, 159}, {-5, 0, 0}};
    for (const auto& c : cases) {
        bar.SetPosition(c.position);
        const QImage shot = bar.grab().toImage();
        int filled = 0;
        for (int x = 0; x < shot.width(); ++x) filled += shot.pixelColor(x, 8) == fill;
        EXPECT_GE(filled, c.least) << c.position;
        EXPECT_LE(filled, c.most) << c.position;
        EXPECT_NE(shot.pixelColor(1, 8) == fill, c.least == 0) << "filled from the left";
        EXPECT_NE(shot.pixelColor(0, 8), fill) << "the frame stays";
    }
}
