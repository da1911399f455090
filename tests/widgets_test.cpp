// What both programs' GUI layers share: file names as bytes (shown with a
// stand-in, turned back into the bytes of the file they name) and the file
// dialog, driven through its real widgets.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gui/widgets/filechooser.h"
#include "gui/widgets/filenames.h"
#include "gui/widgets/onscreen.h"
#include "tests/support/modaldriver.h"
#include "tests/support/scratchdir.h"

namespace {

namespace fs = std::filesystem;
using platform::widgets::FileChooser;

// What a Latin-1 "é" (0xE9, no UTF-8) is shown as.
const QString kStandIn = QString(QChar(0xFFFD));

class FileNamesTest : public testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_.Path().string();
        for (const char* folder : {"caf\xe9", "na\xe9ve", "plain", "twins"})
            fs::create_directories(fs::path(root_) / folder);
        // Two names the text cannot tell apart: both "x�.bmp".
        std::ofstream(root_ + "/twins/x\xe9.bmp") << "1";
        std::ofstream(root_ + "/twins/x\xe8.bmp") << "2";
        std::ofstream(root_ + "/caf\xe9/f\xe9.bmp") << "3";
    }
    const testing_support::ScratchDir dir_{TEST_BINARY_DIR};
    std::string root_;
};

TEST_F(FileNamesTest, ShownPathsGiveTheBytesOfTheFilesTheyName) {
    const QString shownRoot = QString::fromStdString(root_);
    const struct {
        QString shown;
        std::string base;
        std::string bytes;
    } cases[] = {
        // Text that is UTF-8 stays as it is, also where nothing exists.
        {shownRoot + "/plain/new.bmp", "/", root_ + "/plain/new.bmp"},
        {"plain/new.bmp", root_, "plain/new.bmp"},
        {QString::fromUtf8("caf\u00e9"), root_, "caf\xc3\xa9"},
        // A stand-in is the entry shown so, in its folder.
        {shownRoot + "/caf" + kStandIn, "/", root_ + "/caf\xe9"},
        {"caf" + kStandIn + "/f" + kStandIn + ".bmp", root_, "caf\xe9/f\xe9.bmp"},
        {"plain/../caf" + kStandIn + "/", root_, "plain/../caf\xe9/"},
        // No such entry, or two shown alike: the text's own bytes.
        {"caf" + kStandIn + "/g" + kStandIn, root_, "caf\xe9/g\xef\xbf\xbd"},
        {"twins/x" + kStandIn + ".bmp", root_, "twins/x\xef\xbf\xbd.bmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::widgets::PathBytes(c.shown, c.base), c.bytes) << c.shown.toStdString();
    EXPECT_EQ(platform::widgets::ShownName("caf\xe9"), "caf" + kStandIn);
}

TEST(CleanAbsolute, RelativeDotsAndSlashes) {
    const struct {
        const char* path;
        const char* base;
        const char* cleaned;
    } cases[] = {
        {"a/b", "/base", "/base/a/b"},   {"/a/./b/", "/base", "/a/b"}, {"a/../../c", "/base", "/c"},
        {"/..", "/base", "/"},           {"", "/base", "/base"},       {"//a//b", "/", "/a/b"},
        {"x\xe9/y", "/b", "/b/x\xe9/y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::widgets::CleanAbsolute(c.path, c.base), c.cleaned) << c.path;
}

// The dialog walked through as a person does: into a folder, up again by the
// button, Backspace and the "Look in" list; a folder typed as a name.
// A frame goes where it is wanted when it fits, else just inside the area
// (a screen's free area need not start at 0, 0: a panel above or beside it).
TEST(KeptInside, MovesAFrameJustInsideTheArea) {
    const QRect area(0, 24, 1024, 576);  // below a panel of 24 pixels
    const struct {
        QPoint wanted;
        QSize frame;
        QPoint at;
    } cases[] = {
        {{317, 427}, {560, 173}, {317, 427}},  // fits exactly: unchanged
        {{317, 427}, {560, 174}, {317, 426}},  // one pixel too low
        {{317, 427}, {560, 325}, {317, 275}},  // the bottom at the area's
        {{700, 10}, {560, 325}, {464, 24}},    // past the right, above the top
        {{-50, 300}, {100, 50}, {0, 300}},     // left of the area
        {{317, 427}, {1100, 700}, {0, 24}},    // larger: its top-left corner in it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::widgets::KeptInside(c.wanted, c.frame, area), c.at)
            << c.wanted.x() << ", " << c.wanted.y() << " " << c.frame.width() << " x "
            << c.frame.height();
    }
}

TEST_F(FileNamesTest, FileChooserWalksTheFolders) {
    testing_support::TestApp();
    FileChooser chooser(FileChooser::Mode::kOpen, nullptr);
    chooser.SetFilter("BitMap|*.bmp|All files|*.*");
    chooser.SetFolder(root_);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    const auto enter = [&](const QString& shown) {
        const QList<QListWidgetItem*> found = chooser.List()->findItems(shown, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << shown.toStdString();
        chooser.List()->setCurrentItem(found[0]);
        QTest::keyClick(chooser.List(), Qt::Key_Return);
    };
    auto* up = chooser.findChild<QToolButton*>("upButton");
    auto* lookIn = chooser.findChild<QComboBox*>("lookInCombo");
    ASSERT_NE(up, nullptr);
    ASSERT_NE(lookIn, nullptr);
    const struct {
        const char* step;
        std::function<void()> act;
        std::string folder;
        std::vector<QString> listed;
    } steps[] = {
        {"opened", [] {}, root_, {"caf" + kStandIn, "na" + kStandIn + "ve", "plain", "twins"}},
        {"Enter on a folder",
         [&] { enter("caf" + kStandIn); },
         root_ + "/caf\xe9",
         {"f" + kStandIn + ".bmp"}},
        {"the Up button", [&] { up->click(); }, root_, {}},
        {"a folder typed",
         [&] { testing_support::TypeName(chooser, "twins"); },
         root_ + "/twins",
         {"x" + kStandIn + ".bmp", "x" + kStandIn + ".bmp"}},
        {"Backspace in the list",
         [&] { QTest::keyClick(chooser.List(), Qt::Key_Backspace); },
         root_,
         {}},
        {"the Look in list",
         [&] {
             ASSERT_GE(lookIn->count(), 2);
             EXPECT_EQ(lookIn->itemText(lookIn->count() - 1), "/");
             emit lookIn->activated(lookIn->count() - 1);
         },
         "/",
         {}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(chooser.Folder(), s.folder);
        EXPECT_EQ(lookIn->itemText(0), platform::widgets::ShownName(s.folder));
        if (!s.listed.empty()) {
            EXPECT_EQ(testing_support::ShownNames(chooser), s.listed);
        }
        EXPECT_TRUE(chooser.isVisible()) << "nothing chosen";
    }
    EXPECT_FALSE(up->isEnabled()) << "at the root";
}

// Of two files shown alike, the one picked in the list is the one chosen.
TEST_F(FileNamesTest, FileChooserChoosesThePickedFileOfTwoShownAlike) {
    testing_support::TestApp();
    for (int row = 0; row < 2; ++row) {
        FileChooser chooser(FileChooser::Mode::kOpen, nullptr);
        chooser.SetFilter("BitMap|*.bmp");
        chooser.SetFolder(root_ + "/twins");
        chooser.show();
        chooser.List()->setCurrentRow(row);
        const QByteArray picked = chooser.List()->item(row)->data(Qt::UserRole).toByteArray();
        QTest::keyClick(chooser.List(), Qt::Key_Return);
        EXPECT_FALSE(chooser.isVisible());
        EXPECT_EQ(chooser.result(), QDialog::Accepted);
        EXPECT_EQ(chooser.ChosenPath(), root_ + "/twins/" + picked.toStdString());
    }
}

// What a person types as the name: a name or a path, relative to the folder
// shown, absolute (a Latin-1 folder shown with its stand-in) or from the home
// folder; a name without an extension gets the default one, a folder opens.
TEST_F(FileNamesTest, FileChooserTakesTypedNamesAndPaths) {
    testing_support::TestApp();
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(root_ + "/twins"));
    const QString shownRoot = QString::fromStdString(root_);
    const struct {
        QString typed;
        std::string chosen;  // empty: nothing chosen, the dialog shows `folder`
        std::string folder;
    } cases[] = {
        {"new", root_ + "/plain/new.ani", root_ + "/plain"},
        {"new.bin", root_ + "/plain/new.bin", root_ + "/plain"},
        {"../twins/new", root_ + "/twins/new.ani", root_ + "/plain"},
        {shownRoot + "/caf" + kStandIn + "/new", root_ + "/caf\xe9/new.ani", root_ + "/plain"},
        {"~/new", root_ + "/twins/new.ani", root_ + "/plain"},
        {"~", "", root_ + "/twins"},
        {"..", "", root_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        FileChooser chooser(FileChooser::Mode::kSave, nullptr);
        chooser.SetDefaultExtension("ani");
        chooser.SetFolder(root_ + "/plain");
        chooser.show();
        testing_support::TypeName(chooser, c.typed);
        EXPECT_EQ(chooser.isVisible(), c.chosen.empty());
        EXPECT_EQ(chooser.ChosenPath(), c.chosen);
        EXPECT_EQ(chooser.Folder(), c.folder);
    }
    qputenv("HOME", home);
}

// Saving over an existing file asks first when the program wants that: No
// keeps the dialog open, Yes chooses the file.
TEST_F(FileNamesTest, FileChooserAsksBeforeReplacingWhenTold) {
    testing_support::ModalDriver driver;
    std::ofstream(root_ + "/plain/old.ani") << "x";
    const struct {
        bool prompt;
        QMessageBox::StandardButton answer;
        bool chosen;
        std::size_t questions;
    } cases[] = {
        {false, QMessageBox::No, true, 0},
        {true, QMessageBox::No, false, 1},
        {true, QMessageBox::Yes, true, 1},
    };
    for (const auto& c : cases) {
        int asked = 0;
        driver.boxes.clear();
        FileChooser chooser(FileChooser::Mode::kSave, nullptr);
        chooser.SetDefaultExtension("ani");
        chooser.SetOverwritePrompt(c.prompt);
        chooser.SetFolder(root_ + "/plain");
        chooser.show();
        driver.answerBox = [&](QMessageBox& box) {
            ++asked;
            box.button(c.answer)->click();
        };
        testing_support::TypeName(chooser, "old");
        EXPECT_EQ(static_cast<std::size_t>(asked), c.questions);
        EXPECT_EQ(chooser.isVisible(), !c.chosen);
        if (c.chosen) {
            EXPECT_EQ(chooser.ChosenPath(), root_ + "/plain/old.ani");
        }
    }
}

}  // namespace
