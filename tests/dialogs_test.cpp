// The template dialog framework: integer fields, keys that end a dialog, the
// window menu's Move and Close, message boxes, handler exceptions, the
// file-open dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/dialogs/dialog.h"
#include "gui/dialogs/filedialog.h"
#include "gui/dialogs/integertext.h"
#include "gui/dialogs/messagebox.h"
#include "gui/widgets/captionfit.h"
#include "tests/support/modaldriver.h"
#include "tests/support/scratchdir.h"

namespace {

using platform::dialogs::ParseIntegerField;
using testing_support::Key;
using testing_support::ModalDriver;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct FieldCase {
    std::string text;
    std::optional<std::int32_t> value;  // nullopt: refused
};

TEST(IntegerField, AcceptsRefusesAndSaturates) {
    const FieldCase cases[] = {
        {"0", 0},
        {"00", 0},
        {"  42  ", 42},
        {"\t-17\t", -17},
        {"+5", 5},
        {"007", 7},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"-2147483648", kMin},
        {"-2147483649", kMin},
        {"99999999999999999999", kMax},
        {"-99999999999999999999", kMin},
        // Only the first 31 characters count.
        {std::string(30, ' ') + "5", 5},
        {std::string(31, ' ') + "5", std::nullopt},
        {"7" + std::string(30, ' ') + "x", 7},
        {std::string(40, '9'), kMax},
        // A zero counts only when the text starts with the digit 0.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"-0", std::nullopt},
        {"+000", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"- 5", std::nullopt},
        {"--5", std::nullopt},
        {"0x10", std::nullopt},
        {"\n5", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(ParseIntegerField(c.text), c.value) << '"' << c.text << '"';
    }
}

// A small dialog: OK (default), Cancel, a button whose handler throws, an edit.
constexpr int kDialogId = 300;
constexpr int kThrowButton = 1010;
constexpr int kEdit = 1011;

platform::dialogs::ResourceScript TestScript() {
    platform::dialogs::ResourceScript script;
    script.dialogs.push_back(
        {kDialogId,
         0,
         0,
         200,
         60,
         platform::dialogs::kModalFrame | platform::dialogs::kCaption | platform::dialogs::kSysMenu,
         "Test",
         "MS Sans Serif",
         8,
         {
             {platform::dialogs::ControlKind::PushButton, "OK", platform::dialogs::IDOK, 7, 40, 50,
              14, platform::dialogs::kTabStop | platform::dialogs::kDefaultButton},
             {platform::dialogs::ControlKind::PushButton, "Cancel", platform::dialogs::IDCANCEL, 70,
              40, 50, 14, platform::dialogs::kTabStop},
             {platform::dialogs::ControlKind::PushButton, "Throw", kThrowButton, 140, 40, 50, 14,
              platform::dialogs::kTabStop},
             {platform::dialogs::ControlKind::Edit, "", kEdit, 7, 7, 100, 14,
              platform::dialogs::kTabStop | platform::dialogs::kAutoHScroll},
         }});
    return script;
}

class ThrowingDialog : public platform::dialogs::Dialog {
  public:
    explicit ThrowingDialog(const platform::dialogs::ResourceScript& script)
        : Dialog(script, kDialogId) {
        OnClicked(kThrowButton, [] { throw std::runtime_error("Disk full while accessing /x."); });
    }
};

TEST(TemplateDialog, EscapeCloseBoxAndWindowMenuCloseCancel) {
    const platform::dialogs::ResourceScript script = TestScript();
    const std::function<void(QWidget&)> ways[] = {
        [](QWidget& w) { Key(w, Qt::Key_Escape); }, [](QWidget& w) { w.close(); },
        [](QWidget& w) { Key(w, Qt::Key_Space, Qt::AltModifier); },  // menu answered below
    };
    for (const auto& way : ways) {
        ModalDriver driver;
        driver.OnDialog(kDialogId, [&](platform::dialogs::Dialog&, QWidget& w) { way(w); });
        driver.OnMenu([](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_C); });
        platform::dialogs::Dialog dialog(script, kDialogId);
        EXPECT_EQ(dialog.DoModal(), platform::dialogs::IDCANCEL);
        EXPECT_EQ(driver.unanswered, 0);
    }
}

// A dialog opens centred on the screen, or over its owner, with its frame:
// over an owner moved into the screen's corner it is moved just inside.
TEST(TemplateDialog, OpensCentredWithItsFrameOnTheScreen) {
    const platform::dialogs::ResourceScript script = TestScript();
    ModalDriver driver;
    const QRect area = testing_support::TestApp().primaryScreen()->availableGeometry();
    platform::dialogs::Dialog owner(script, kDialogId);
    std::vector<QRect> frames;
    driver.OnDialog(kDialogId, [&](platform::dialogs::Dialog&, QWidget& w) {
        frames.push_back(w.frameGeometry());
        if (frames.size() == 1) {
            w.move(area.bottomRight() - QPoint(40, 30));
            platform::dialogs::Dialog over(script, kDialogId, &owner);
            EXPECT_EQ(over.DoModal(), platform::dialogs::IDCANCEL);
        }
        Key(w, Qt::Key_Escape);
    });
    EXPECT_EQ(owner.DoModal(), platform::dialogs::IDCANCEL);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].center(), area.center());
    EXPECT_EQ(frames[1].bottomRight(), area.bottomRight());
    EXPECT_EQ(frames[1].size(), frames[0].size());
}

TEST(TemplateDialog, WindowMenuMoveFollowsArrowsUntilEnterOrEscape) {
    const platform::dialogs::ResourceScript script = TestScript();
    for (const bool confirm : {true, false}) {
        ModalDriver driver;
        driver.OnMenu([](QMenu& menu) { QTest::keyClick(&menu, Qt::Key_M); });
        QPoint before;
        QPoint after;
        driver.OnDialog(kDialogId, [&](platform::dialogs::Dialog&, QWidget& w) {
            before = w.pos();
            Key(w, Qt::Key_Space, Qt::AltModifier);
            Key(w, Qt::Key_Right);
            Key(w, Qt::Key_Right);
            Key(w, Qt::Key_Down);
            Key(w, Qt::Key_A);  // swallowed while moving
            Key(w, confirm ? Qt::Key_Return : Qt::Key_Escape);
            after = w.pos();
            // Move mode has ended: Escape cancels again.
            Key(w, Qt::Key_Escape);
        });
        platform::dialogs::Dialog dialog(script, kDialogId);
        EXPECT_EQ(dialog.DoModal(), platform::dialogs::IDCANCEL);
        EXPECT_EQ(after, confirm ? before + QPoint(16, 8) : before) << "confirm " << confirm;
    }
}

TEST(TemplateDialog, HandlerExceptionShowsStopBoxAndDialogGoesOn) {
    const platform::dialogs::ResourceScript script = TestScript();
    ModalDriver driver;
    bool stillOpen = false;
    driver.OnDialog(kDialogId, [&](platform::dialogs::Dialog& d, QWidget& w) {
        qobject_cast<QAbstractButton*>(d.GetDlgItem(kThrowButton))->click();
        stillOpen = w.isVisible();
        Key(w, Qt::Key_Escape);
    });
    ThrowingDialog dialog(script);
    EXPECT_EQ(dialog.DoModal(), platform::dialogs::IDCANCEL);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, "Disk full while accessing /x.");
    EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Critical);
}

TEST(MessageBox, CaptionIsExecutableNameAndIconFollowsType) {
    ModalDriver driver;
    platform::dialogs::MessageBox("one",
                                  platform::dialogs::kMbOk | platform::dialogs::kMbIconExclamation);
    platform::dialogs::MessageBox("two", platform::dialogs::kMbOk | platform::dialogs::kMbIconStop);
    ASSERT_EQ(driver.boxes.size(), 2u);
    EXPECT_EQ(driver.boxes[0].caption, "dialogs_test");
    EXPECT_EQ(driver.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(driver.boxes[1].caption, "dialogs_test");
    EXPECT_EQ(driver.boxes[1].icon, QMessageBox::Critical);
    for (const testing_support::ShownBox& box : driver.boxes)
        EXPECT_GE(box.width, platform::widgets::CaptionWidth(box.caption, QApplication::font()));
}

// The open dialog, browsed to a folder (it starts in the last one it showed,
// at first the current folder): a name typed, or a file picked in the list,
// also one whose name is no UTF-8 (Latin-1 "café.avi").
TEST(FileDialog, TypedOrPickedNamesGiveTheirFilesExactly) {
    const testing_support::ScratchDir dir(TEST_BINARY_DIR);
    const std::string folder = dir.Path().string();
    const std::string latin1 = "caf\xe9.avi";
    for (const std::string& name : {latin1, std::string("clip.avi"), std::string("notes.txt")})
        std::ofstream(folder + '/' + name) << "x";
    const struct {
        const char* what;
        std::function<void(platform::widgets::FileChooser&)> answer;
        std::optional<std::string> chosen;  // nothing: cancelled
    } cases[] = {
        {"typed without extension", [](auto& d) { testing_support::TypeName(d, "clip"); },
         folder + "/clip.avi"},
        {"typed, a file that is missing", [](auto& d) { testing_support::TypeName(d, "new.mov"); },
         folder + "/new.mov"},
        {"a name that is no UTF-8, double-clicked",
         [](auto& d) {
             const QList<QListWidgetItem*> found =
                 d.List()->findItems(QString::fromUtf8("caf\uFFFD.avi"), Qt::MatchExactly);
             ASSERT_EQ(found.size(), 1);
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
             d.List()->scrollToItem(found[0]);
             // A double-click: the first click, then the second as Qt reports it.
             const QPoint at = d.List()->visualItemRect(found[0]).center();
             QTest::mouseClick(d.List()->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(d.List()->viewport(), Qt::LeftButton, {}, at);
         },
         folder + '/' + latin1},
        {"the same, picked and typed over by its shown name",
         [](auto& d) {
             d.List()->setCurrentRow(0);
             testing_support::TypeName(d, d.NameField()->text());
         },
         folder + '/' + latin1},
        {"cancelled", [](auto& d) { d.reject(); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModalDriver driver;
        std::vector<QString> filters;
        std::vector<QString> listed;
        driver.OnFileDialog([&](platform::widgets::FileChooser& d) {
            for (int i = 0; i < d.FilterBox()->count(); ++i)
                filters.push_back(d.FilterBox()->itemText(i));
            d.SetFolder(folder);
            listed = testing_support::ShownNames(d);
            c.answer(d);
        });
        platform::dialogs::FileDialog dialog(
            true, "avi", {},
            platform::dialogs::kOfnHideReadOnly | platform::dialogs::kOfnOverwritePrompt,
            "AVI files (*.avi)|*.avi||", nullptr);
        const int result = dialog.DoModal();
        EXPECT_EQ(filters, std::vector<QString>{"AVI files (*.avi)"});
        EXPECT_EQ(listed, (std::vector<QString>{QString::fromUtf8("caf\uFFFD.avi"), "clip.avi"}));
        EXPECT_EQ(result, c.chosen ? platform::dialogs::IDOK : platform::dialogs::IDCANCEL);
        if (c.chosen) {
            EXPECT_EQ(dialog.GetPathName(), *c.chosen);
        }
    }
}

}  // namespace
