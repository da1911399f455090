// The converter's main window on real widgets: its layout, the preview, the
// scroll bars, and conversion runs with their error paths and the events a
// run lets through while it processes messages.
#include "converter/form1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/frameformat.h"
#include "converter/programstate.h"
#include "converter/quantiser.h"
#include "gui/forms/application.h"
#include "gui/widgets/captionfit.h"
#include "io/file.h"
#include "samples/bmpbuild.h"
#include "samples/writefile.h"
#include "tests/support/modaldriver.h"
#include "tests/support/scratchdir.h"

namespace {

using namespace tessaro;
using platform::ColourValue;

constexpr int kFrameFiles = 10;

// Uniform colours for f0000.bmp ... f0009.bmp.
constexpr std::array<ColourValue, kFrameFiles> kFrameColours{0x000000, 0xFFFFFF, 0x0000C0, 0xEEFFAA,
                                                             0xCC44CC, 0x55CC00, 0xAA0000, 0x77EEEE,
                                                             0x5588DD, 0x004466};

// A picture whose quantised colours change along both axes.
ColourValue Pattern(int x, int y) {
    return static_cast<ColourValue>((x * 3) & 0xFF) |
           static_cast<ColourValue>((y * 5) & 0xFF) << 8 |
           static_cast<ColourValue>((x + y) & 0xFF) << 16;
}

class Form1Test : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Left to the end of the program: a QApplication must not be destroyed
        // during static destruction.
        static int argc = 0;
        static platform::forms::Application* app = new platform::forms::Application(argc, nullptr);
        app->Initialize();
        app->SetTitle("Anim converter V0.1");
        application_ = app;
    }

    void SetUp() override {
        frames_ = Output("frames");
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(frames_.c_str())));
        for (int i = 0; i < kFrameFiles; ++i) {
            const ColourValue colour = kFrameColours[static_cast<std::size_t>(i)];
            ASSERT_TRUE(samples::WriteFileBytes(
                Frame(QString("f%1.bmp").arg(i, 4, 10, QChar('0'))),
                samples::Bmp24(80, 50, [colour](int, int) { return colour; })));
        }
        ASSERT_TRUE(
            samples::WriteFileBytes(Frame("pattern.bmp"), samples::Bmp24(320, 240, Pattern)));
        std::ofstream(Frame("notes.txt")) << "These are notes, not a bitmap: no BM at the start.";

        // The save dialog: what it offers is recorded, then answer_ is typed
        // into its name field (nothing: Cancel).
        driver_.OnFileDialog([this](platform::widgets::FileChooser& dialog) {
            const QString name = dialog.NameField()->text();
            offered_.push_back(name.isEmpty() ? std::string()
                                              : dialog.Folder() + '/' + name.toStdString());
            if (answer_)
                testing_support::TypeName(dialog, QString::fromStdString(*answer_));
            else
                dialog.reject();
        });
        OffsetX = 0;
        OffsetY = 0;
        form_ = std::make_unique<TForm1>();
        form_->DirectoryListBox1->SetDirectory(frames_);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    void TearDown() override { form_.reset(); }

    // The texts of the error boxes shown so far, each checked for the
    // application title as its caption, wide enough to show it, and the error
    // icon.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const testing_support::ShownBox& box : driver_.boxes) {
            EXPECT_EQ(box.caption, "Anim converter V0.1");
            EXPECT_GE(box.width,
                      platform::widgets::CaptionWidth(box.caption, QApplication::font()));
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            texts.push_back(box.text.toStdString());
        }
        return texts;
    }

    // A folder "few" beside the frames with two white files, a.bmp and b.bmp.
    std::string FewFolder() const {
        const std::string few = Output("few");
        EXPECT_TRUE(QDir().mkpath(QFile::decodeName(few.c_str())));
        for (const char* name : {"a.bmp", "b.bmp"})
            EXPECT_TRUE(samples::WriteFileBytes(
                few + '/' + name, samples::Bmp24(80, 50, [](int, int) { return 0xFFFFFFu; })));
        return few;
    }

    // Paths of the frames folder and beside it, as bytes.
    std::string Frame(const QString& name) const { return frames_ + '/' + name.toStdString(); }
    std::string Output(std::string_view name) const { return (dir_.Path() / name).string(); }

    // Clicks list item `row` as a person would.
    void ClickItem(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        platform::forms::FileListBox* list = form_->FileListBox1;
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualItemRect(list->item(row)).center());
    }
    void ClickConvert() { QTest::mouseClick(form_->btConvert1, Qt::LeftButton); }

    // The preview as it is on screen now.
    QImage ShownPreview() const {
        return form_->grab().toImage().copy(kPreviewLeft, kPreviewTop, kGridColumns, kGridRows);
    }

    static inline platform::forms::Application* application_ = nullptr;
    const testing_support::ScratchDir dir_{TEST_BINARY_DIR};
    std::string frames_;
    testing_support::ModalDriver driver_;
    std::unique_ptr<TForm1> form_;
    std::vector<std::string> offered_;
    std::optional<std::string> answer_;
};

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether `frame` (2048 bytes) is the frame of a grid filled with `index`.
testing::AssertionResult IsUniformFrame(const std::uint8_t* frame, C64Index index) {
    for (int i = 0; i < kFrameSize; ++i) {
        const bool padding = i % kHalfSize >= 1000;
        const int want = padding ? 0 : index * 16 + index;
        if (frame[i] != want)
            return testing::AssertionFailure()
                   << "byte " << i << " is " << int(frame[i]) << ", want " << want;
    }
    return testing::AssertionSuccess();
}

C64Index IndexOfFile(int file) {
    return LumaToC64(kFrameColours[static_cast<std::size_t>(file)]);
}

TEST_F(Form1Test, WindowLayoutTextsAndTabOrder) {
    EXPECT_EQ(form_->windowTitle(), "Mosaiko converter V0.1");
    // The window's icon name: what taskbars that label entries by it show.
    EXPECT_EQ(form_->windowIconText(), "Anim converter V0.1");
    EXPECT_EQ(form_->size(), QSize(556, 300));
    EXPECT_EQ(form_->font().pixelSize(), 11);
    EXPECT_EQ(form_->btConvert1->text(), "Convert");
    EXPECT_EQ(form_->Edit1->Text(), "*.bmp");
    EXPECT_EQ(form_->FilterComboBox1->currentText(), "BitMap (*.bmp)");
    const struct {
        QWidget* widget;
        QRect geometry;
    } placed[] = {
        {form_->btConvert1, {43, 245, 75, 25}},
        {form_->FileListBox1, {32, 48, 241, 121}},
        {form_->DirectoryListBox1, {304, 48, 233, 121}},
        {form_->FilterComboBox1, {32, 182, 241, 24}},
        {form_->Edit1, {32, 16, 241, 24}},
        {form_->ProgressBar1, {158, 250, 161, 17}},
        {form_->btScrollBarCol, {384, 249, 80, 20}},
        {form_->btScrollBarRow, {472, 189, 20, 80}},
        {form_->DriveComboBox1, {304, 16, 233, 22}},
        {form_->Shape1, {384, 191, 80, 50}},
    };
    for (const auto& p : placed)
        EXPECT_EQ(p.widget->geometry(), p.geometry) << p.widget->objectName().toStdString();

    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    form_->btConvert1->setFocus();
    std::vector<std::string> order;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    // The progress bar and the shape take no focus.
    EXPECT_EQ(order, (std::vector<std::string>{"FileListBox1", "DirectoryListBox1",
                                               "FilterComboBox1", "Edit1", "btScrollBarCol",
                                               "btScrollBarRow", "DriveComboBox1", "btConvert1"}));
}

// The window's frame at its designed place, (317, 427), where the frame fits
// on the screen there, else just inside the screen: on 1024 x 600, or on
// 1600 x 1200 at twice the scale, the designed place reaches below the bottom.
// ctest runs this case on each screen of the table; the offscreen platform
// frames a window by 2 of its pixels on every side.
TEST_F(Form1Test, TheWindowIsInReachOnItsScreen) {
    const struct {
        QSize screen;  // as windows see it
        qreal scale;
        QRect frame;
    } places[] = {
        {{1920, 1080}, 1, {317, 427, 560, 304}}, {{800, 800}, 1, {240, 427, 560, 304}},
        {{1024, 600}, 1, {317, 296, 560, 304}},  {{800, 600}, 2, {242, 298, 558, 302}},
        {{480, 270}, 1, {0, 0, 560, 304}},  // smaller than the window: its title bar in reach
    };
    const QScreen* screen = form_->screen();
    const auto place = std::find_if(std::begin(places), std::end(places), [screen](const auto& p) {
        return p.screen == screen->size() && p.scale == screen->devicePixelRatio();
    });
    ASSERT_NE(place, std::end(places))
        << "no place for a screen of " << screen->size().width() << " x " << screen->size().height()
        << " at " << screen->devicePixelRatio();
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->frameGeometry(), place->frame);
    EXPECT_EQ(form_->size(), QSize(556, 300));

    // Once placed, the window stays where it is moved to.
    const QPoint moved = place->frame.topLeft() + QPoint(5, 8);
    form_->move(moved);
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->frameGeometry().topLeft(), moved);
}

TEST_F(Form1Test, ClickedFileIsPreviewedAndThePreviewSurvivesRepaints) {
    ASSERT_EQ(form_->FileListBox1->Item(10), "pattern.bmp");
    ClickItem(10);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(form_->Edit1->Text(), "pattern.bmp");
    EXPECT_EQ(SourceBitmap.Width(), 320);
    for (const auto& [x, y] : {std::pair{0, 0}, {79, 0}, {40, 25}, {79, 49}})
        EXPECT_EQ(GridCell(x, y), LumaToC64(Pattern(x, y))) << x << ", " << y;

    QImage want(kGridColumns, kGridRows, QImage::Format_RGB32);
    for (int y = 0; y < kGridRows; ++y)
        for (int x = 0; x < kGridColumns; ++x)
            want.setPixel(x, y, platform::forms::ToQRgb(C64Palette[GridCell(x, y)]));
    EXPECT_EQ(ShownPreview(), want);

    form_->showMinimized();
    form_->showNormal();
    form_->hide();
    form_->show();
    form_->repaint();
    EXPECT_EQ(ShownPreview(), want) << "kept through minimise, restore and repaint";
}

TEST_F(Form1Test, FailedPreviewKeepsTheBitmapThePreviewAndTheEdit) {
    ClickItem(10);
    const QImage before = ShownPreview();

    // "All files" lists notes.txt, which is no bitmap.
    form_->FilterComboBox1->setFocus();
    QTest::keyClick(form_->FilterComboBox1, Qt::Key_Down);
    ASSERT_EQ(form_->FileListBox1->Item(10), "notes.txt");
    EXPECT_EQ(form_->Edit1->Text(), "*.*") << "the new list shows the mask";
    ClickItem(11);
    ClickItem(10);
    ASSERT_EQ(Shown(), std::vector<std::string>{"Bitmap image is not valid."});
    EXPECT_EQ(form_->Edit1->Text(), "pattern.bmp");
    EXPECT_EQ(SourceBitmap.Width(), 320);
    EXPECT_EQ(ShownPreview(), before);

    // A listed file that has gone names the path it was looked for at.
    std::filesystem::remove(Frame("f0003.bmp"));
    ClickItem(3);
    ASSERT_EQ(Shown().size(), 2u);
    EXPECT_EQ(Shown()[1], "Cannot open file " + Frame("f0003.bmp") + ".");
    EXPECT_EQ(ShownPreview(), before);
}

// Ctrl+A in a list without a focus item selects every file and loads none.
TEST_F(Form1Test, SelectAllWithoutAFocusItemLoadsNothing) {
    const std::string few = FewFolder();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    platform::forms::FileListBox& list = *form_->FileListBox1;
    const struct {
        const char* how;
        std::function<void()> reach;
    } ways[] = {
        {"a click below the last item of a list just read",
         [&] {
             form_->btConvert1->setFocus();
             form_->DirectoryListBox1->SetDirectory(few);
             QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                               QPoint(20, list.viewport()->height() - 4));
         }},
        {"a list read again while it has the focus",
         [&] {
             ClickItem(1);
             form_->DirectoryListBox1->SetDirectory(few);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        form_->DirectoryListBox1->SetDirectory(frames_);
        way.reach();
        ASSERT_EQ(list.Count(), 2);
        ASSERT_EQ(list.ItemIndex(), -1);
        ASSERT_EQ(QApplication::focusWidget(), &list);
        driver_.boxes.clear();
        SourceBitmap.SetSize(0, 0);
        QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(list.SelCount(), 2);
        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(SourceBitmap.Width(), 0) << "nothing loaded";
    }
}

// A file whose name is no UTF-8 (Latin-1 "é") is previewed and converted: its
// bytes reach the loader exactly.
TEST_F(Form1Test, AFileNamedInLatin1IsPreviewedAndConverted) {
    ASSERT_TRUE(samples::WriteFileBytes(
        frames_ + "/caf\xe9.bmp", samples::Bmp24(80, 50, [](int, int) { return 0x0000C0u; })));
    // Away and back: the list is read again.
    form_->DirectoryListBox1->SetDirectory(FewFolder());
    form_->DirectoryListBox1->SetDirectory(frames_);
    platform::forms::FileListBox& list = *form_->FileListBox1;
    ASSERT_EQ(list.Item(0), "caf\xe9.bmp");
    ClickItem(0);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(GridCell(0, 0), LumaToC64(0x0000C0u));
    answer_ = Output("latin1.ani");
    ClickConvert();
    EXPECT_TRUE(Shown().empty());
    const std::vector<std::uint8_t> file = ReadAll(Output("latin1.ani"));
    ASSERT_EQ(file.size(), 2048u);
    EXPECT_TRUE(IsUniformFrame(file.data(), LumaToC64(0x0000C0u)));
}

TEST_F(Form1Test, ScrollBarsMoveTheWindowOverTheImage) {
    ClickItem(10);  // 320 x 240
    const struct {
        platform::forms::ScrollBar* bar;
        Qt::Key key;
        int offsetX, offsetY;
    } steps[] = {
        {form_->btScrollBarCol, Qt::Key_End, 240, 0},
        {form_->btScrollBarRow, Qt::Key_Down, 240, 1},
        {form_->btScrollBarRow, Qt::Key_End, 240, 190},
        {form_->btScrollBarCol, Qt::Key_Left, 237, 190},
        {form_->btScrollBarCol, Qt::Key_Home, 0, 190},
    };
    for (const auto& s : steps) {
        QTest::keyClick(s.bar, s.key);
        EXPECT_EQ(OffsetX, s.offsetX);
        EXPECT_EQ(OffsetY, s.offsetY);
        EXPECT_EQ(GridCell(0, 0), LumaToC64(Pattern(s.offsetX, s.offsetY)));
        EXPECT_EQ(GridCell(79, 49), LumaToC64(Pattern(s.offsetX + 79, s.offsetY + 49)));
    }
    EXPECT_EQ(ShownPreview().pixel(0, 0), platform::forms::ToQRgb(C64Palette[GridCell(0, 0)]));
}

TEST_F(Form1Test, RunConvertsTheSelectedFilesInListOrder) {
    ClickItem(7);
    ClickItem(2, Qt::ControlModifier);
    ClickItem(5, Qt::ControlModifier);
    ASSERT_EQ(form_->FileListBox1->SelCount(), 3);
    std::vector<int> progress;
    QObject::connect(form_->ProgressBar1, &QProgressBar::valueChanged,
                     [&](int value) { progress.push_back(value); });
    answer_ = Output("movie");  // no extension typed

    ClickConvert();
    EXPECT_TRUE(Shown().empty());
    const std::vector<std::uint8_t> file = ReadAll(Output("movie.ani"));
    ASSERT_EQ(file.size(), 6144u);
    const int order[] = {2, 5, 7};
    ASSERT_NE(IndexOfFile(2), IndexOfFile(5));
    ASSERT_NE(IndexOfFile(5), IndexOfFile(7));
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(IsUniformFrame(file.data() + f * kFrameSize, IndexOfFile(order[f]))) << f;
    EXPECT_EQ(ShownPreview().pixel(0, 0), platform::forms::ToQRgb(C64Palette[IndexOfFile(7)]))
        << "the last frame stays in the preview";

    ASSERT_FALSE(progress.empty());
    for (int value : progress) EXPECT_TRUE(value >= 0 && value <= 100) << value;
    EXPECT_GT(*std::max_element(progress.begin(), progress.end()), 0);
    EXPECT_EQ(progress.back(), 0);
    EXPECT_FALSE(AnimFile.IsOpen());
}

TEST_F(Form1Test, RunWithNothingSelectedWritesAnEmptyFileAndTheNextRunOffersItsName) {
    answer_ = Output("clip.ani");
    ClickItem(1);
    ClickConvert();
    EXPECT_EQ(std::filesystem::file_size(Output("clip.ani")), 2048u);

    ClickItem(1, Qt::ControlModifier);  // nothing selected now
    ASSERT_EQ(form_->FileListBox1->SelCount(), 0);
    answer_ = "clip";  // typed in the folder of the offered name
    ClickConvert();
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(offered_, (std::vector<std::string>{"", Output("clip.ani")}));
    EXPECT_EQ(std::filesystem::file_size(Output("clip.ani")), 0u) << "replaced without asking";

    answer_ = std::nullopt;  // Cancel: nothing is written
    ClickItem(1);
    ClickConvert();
    EXPECT_EQ(std::filesystem::file_size(Output("clip.ani")), 0u);
}

TEST_F(Form1Test, OutputFileThatCannotBeCreated) {
    const struct {
        bool select;
        std::string message;
    } cases[] = {
        {true, "File access denied."},  // at the first byte, after the first file's preview
        {false, "I/O error 103."},      // at the close
    };
    for (const auto& c : cases) {
        driver_.boxes.clear();
        SourceBitmap.SetSize(0, 0);
        form_->FileListBox1->clearSelection();
        if (c.select) ClickItem(10);
        SourceBitmap.SetSize(0, 0);
        answer_ = Output("missing/folder/out.ani");
        ClickConvert();
        EXPECT_EQ(Shown(), std::vector<std::string>{c.message});
        EXPECT_EQ(SourceBitmap.Width(), c.select ? 320 : 0);
        EXPECT_FALSE(std::filesystem::exists(Output("missing")));
        EXPECT_FALSE(AnimFile.IsOpen());
    }
}

// A selected file that is no bitmap ends the run at it, an empty one too (it
// holds no image, so no frame is made up for it).
TEST_F(Form1Test, RunEndingOnABadFileClosesTheOutputAndKeepsItsFrames) {
    const struct {
        const char* content;
        std::string message;
    } cases[] = {
        {"This text is longer than a BMP header.", "Bitmap image is not valid."},
        {"", "Stream read error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::ofstream(Frame("f0004.bmp"), std::ios::trunc) << c.content;
        ClickItem(1);
        ClickItem(2, Qt::ControlModifier);
        ClickItem(4, Qt::ControlModifier);
        ClickItem(6, Qt::ControlModifier);
        ASSERT_EQ(Shown(), std::vector<std::string>{c.message}) << "the preview of f0004.bmp";
        driver_.boxes.clear();
        answer_ = Output("out.ani");
        ClickConvert();
        EXPECT_EQ(Shown(), std::vector<std::string>{c.message});
        EXPECT_FALSE(AnimFile.IsOpen()) << "closed when the run ended";
        const std::vector<std::uint8_t> file = ReadAll(Output("out.ani"));
        ASSERT_EQ(file.size(), 4096u);
        EXPECT_TRUE(IsUniformFrame(file.data(), IndexOfFile(1)));
        EXPECT_TRUE(IsUniformFrame(file.data() + kFrameSize, IndexOfFile(2)));
        EXPECT_EQ(form_->ProgressBar1->Position(), RunProgress(4, kFrameFiles + 1))
            << "the bar stays where the run ended";
        EXPECT_EQ(ShownPreview().pixel(0, 0), platform::forms::ToQRgb(C64Palette[IndexOfFile(2)]))
            << "the preview of the last file converted";
        driver_.boxes.clear();
    }
}

// What the user does while the run processes messages after its first file.
TEST_F(Form1Test, EventsDuringARun) {
    const std::string few = FewFolder();

    const struct {
        const char* what;
        std::function<void(TForm1&)> during;
        std::size_t bytes;
        std::vector<std::string> shown;
        bool visibleAfter;
    } cases[] = {
        {"another folder: a shorter list",
         [&](TForm1& form) { form.DirectoryListBox1->SetDirectory(few); },
         2048,
         {"List index out of bounds (2)"},
         true},
        {"Convert again",
         [](TForm1& form) { QTest::mouseClick(form.btConvert1, Qt::LeftButton); },
         3 * 2048,
         {},
         true},
        {"close the window",
         [](TForm1& form) {
             form.close();
             EXPECT_TRUE(form.isVisible()) << "the window stays while the run goes on";
         },
         3 * 2048,
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form_ = std::make_unique<TForm1>();
        form_->DirectoryListBox1->SetDirectory(frames_);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        driver_.boxes.clear();
        offered_.clear();
        ClickItem(0);
        ClickItem(8, Qt::ControlModifier);
        ClickItem(9, Qt::ControlModifier);
        answer_ = Output("run.ani");
        QTimer::singleShot(0, form_.get(), [&] { c.during(*form_); });
        ClickConvert();
        EXPECT_EQ(offered_.size(), 1u) << "one run only";
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(std::filesystem::file_size(Output("run.ani")), c.bytes);
        EXPECT_FALSE(AnimFile.IsOpen());
        EXPECT_EQ(form_->isVisible(), c.visibleAfter);
    }
}

// After a run, the last file rewritten in place as the extractor writes its
// frames, larger, the same size or cut short: a click on the vertical scroll
// bar's down arrow moves the bar one step and shows the image the run loaded,
// with no box, and so does a scroll to its bottom rows (none of which the run
// read for its window).
TEST_F(Form1Test, AScrollAfterARunShowsTheLastImageAsTheRunLoadedIt) {
    const std::vector<std::uint8_t> loaded = samples::Bmp24(320, 240, Pattern);
    const auto other = [](int x, int y) { return Pattern(y, x) ^ 0x00FF00u; };
    const std::pair<const char*, std::vector<std::uint8_t>> rewrites[] = {
        {"a larger image", samples::Bmp24(321, 240, other)},
        {"an image of the same size", samples::Bmp24(320, 240, other)},
        {"its first half", {loaded.begin(), loaded.begin() + loaded.size() / 2}},
    };
    platform::forms::ScrollBar& bar = *form_->btScrollBarRow;
    for (const auto& [how, bytes] : rewrites) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(samples::WriteFileBytes(Frame("pattern.bmp"), loaded));
        bar.SetPosition(0);
        ClickItem(10);
        answer_ = Output("after.ani");
        ClickConvert();
        ASSERT_TRUE(Shown().empty());

        platform::File file;
        ASSERT_TRUE(file.Open(Frame("pattern.bmp")));
        file.Write(bytes.data(), bytes.size());
        file.Close();
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(bar.width() / 2, bar.height() - 3));
        EXPECT_TRUE(Shown().empty());
        EXPECT_EQ(bar.Position(), 1);
        ASSERT_EQ(OffsetY, 1);
        for (const auto& [x, y] : {std::pair{0, 0}, {79, 0}, {40, 25}, {0, 49}, {79, 49}})
            EXPECT_EQ(GridCell(x, y), LumaToC64(Pattern(x, y + 1))) << x << ", " << y;

        QTest::keyClick(&bar, Qt::Key_End);
        EXPECT_TRUE(Shown().empty());
        ASSERT_EQ(OffsetY, 190);
        for (const auto& [x, y] : {std::pair{0, 0}, {79, 0}, {40, 25}, {0, 49}, {79, 49}})
            EXPECT_EQ(GridCell(x, y), LumaToC64(Pattern(x, y + 190))) << x << ", " << y;
    }
}

// A run reads of each file only the rows its window covers. Its frames are those
// of whole files, for files of several kinds, also when the window moves during
// the run onto rows the load did not read itself: the scroll's conversion of that
// file takes the rest of it, read beside the run, and the small file after it
// keeps the cells that conversion left.
TEST_F(Form1Test, RunGivesTheFramesOfWholeFilesAlsoWhenTheWindowMovesDuringIt) {
    const std::string mixed = Output("mixed");
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(mixed.c_str())));
    samples::BmpOptions rle;
    rle.width = 201;
    rle.height = 133;
    rle.bitCount = 8;
    rle.compression = 1;
    for (int i = 0; i < 256; ++i) rle.palette.push_back(Pattern(i, 2 * i));
    samples::BmpOptions topDown;
    topDown.width = 97;
    topDown.height = 240;
    topDown.topDown = true;
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"a.bmp", samples::Bmp24(320, 240, Pattern)},
        {"b.bmp", samples::Bmp24(40, 30, [](int x, int y) { return Pattern(y, x) ^ 0xFFu; })},
        {"c.bmp", samples::BuildBmp(rle, [](int x, int y) { return std::uint32_t(x / 5 + y); })},
        {"d.bmp", samples::BuildBmp(topDown, Pattern)},
    };
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
        paths.push_back(mixed + '/' + name);
        ASSERT_TRUE(samples::WriteFileBytes(paths.back(), bytes));
    }
    form_->DirectoryListBox1->SetDirectory(mixed);
    ClickItem(0);
    ClickItem(3, Qt::ShiftModifier);
    ASSERT_EQ(form_->FileListBox1->SelCount(), 4);
    const auto gridBefore = PixelGrid;
    answer_ = Output("mixed.ani");
    // After the first file: the window to the bottom of a.bmp, rows 190 to 239.
    QTimer::singleShot(0, form_.get(),
                       [&] { QTest::keyClick(form_->btScrollBarRow, Qt::Key_End); });
    ClickConvert();
    EXPECT_TRUE(Shown().empty());
    ASSERT_EQ(OffsetY, 190);

    // The same steps on whole files.
    PixelGrid = gridBefore;
    OffsetY = 0;
    AnimFile.Rewrite(Output("expected.ani"));
    SourceBitmap.LoadFromFile(paths[0]);
    ConvertFrame();
    WriteFrame();
    OffsetY = 190;
    ConvertFrame();
    for (std::size_t i = 1; i < paths.size(); ++i) {
        SourceBitmap.LoadFromFile(paths[i]);
        ConvertFrame();
        WriteFrame();
    }
    AnimFile.Close();
    const std::vector<std::uint8_t> got = ReadAll(Output("mixed.ani"));
    EXPECT_EQ(got.size(), 4u * kFrameSize);
    EXPECT_TRUE(got == ReadAll(Output("expected.ani")));
}

}  // namespace
