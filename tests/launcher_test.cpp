// The converter's launcher entry during a run, as a dock hears it: the
// com.canonical.Unity.LauncherEntry signals on a private session bus (ctest
// runs this under dbus-run-session with C64ANIM_TEST_BUS set), and a run on a
// machine without any session bus, which must go on without a word.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QGuiApplication>
#include <QObject>
#include <QTest>
#include <QVariantMap>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/form1.h"
#include "converter/programstate.h"
#include "gui/forms/application.h"
#include "samples/bmpbuild.h"
#include "samples/writefile.h"
#include "tests/support/modaldriver.h"
#include "tests/support/scratchdir.h"

namespace {

constexpr char kDesktopFile[] = "io.github.c64anim.tessaro";
constexpr int kFiles = 5;

// One Update signal as heard on the bus.
struct Update {
    QString app;
    double progress;
    bool visible;
};

}  // namespace

// Hears the launcher entry's signals on a connection of its own.
class Listener : public QObject {
    Q_OBJECT

  public:
    explicit Listener(QDBusConnection bus) : bus_(std::move(bus)) {
        connected_ = bus_.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry",
                                  "Update", this, SLOT(Heard(QString, QVariantMap)));
    }
    bool Connected() const { return connected_; }
    std::vector<Update> updates;

  public slots:
    void Heard(const QString& app, const QVariantMap& properties) {
        updates.push_back({app, properties.value("progress", -1.0).toDouble(),
                           properties.value("progress-visible").toBool()});
    }

  private:
    QDBusConnection bus_;
    bool connected_ = false;
};

namespace {

class LauncherTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 0;
        static auto* app = new platform::forms::Application(argc, nullptr);
        app->Initialize();
        app->SetTitle("Anim converter V0.1");
        QGuiApplication::setDesktopFileName(kDesktopFile);
    }

    void SetUp() override {
        folder_ = dir_.Path().string();
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(samples::WriteFileBytes(
                folder_ + "/f" + std::to_string(i) + ".bmp",
                samples::Bmp24(80, 50, [i](int, int) { return 0x101010u * i; })));
        driver_.OnFileDialog([this](platform::widgets::FileChooser& dialog) {
            if (answer_)
                testing_support::TypeName(dialog, QString::fromStdString(*answer_));
            else
                dialog.reject();
        });
        tessaro::OffsetX = tessaro::OffsetY = 0;
        form_ = std::make_unique<tessaro::TForm1>();
        form_->DirectoryListBox1->SetDirectory(folder_);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    // Selects every file and runs into `output` (nothing: the save dialog is
    // cancelled).
    void Run(std::optional<std::string> output) {
        form_->FileListBox1->selectAll();
        answer_ = std::move(output);
        QTest::mouseClick(form_->btConvert1, Qt::LeftButton);
    }

    const testing_support::ScratchDir dir_{TEST_BINARY_DIR};
    std::string folder_;
    testing_support::ModalDriver driver_;
    std::unique_ptr<tessaro::TForm1> form_;
    std::optional<std::string> answer_;
};

TEST_F(LauncherTest, ARunShowsItsProgressOnTheLauncherEntryUntilItEnds) {
    if (std::getenv("C64ANIM_TEST_BUS") == nullptr)
        GTEST_SKIP() << "needs a private session bus: ctest runs it under dbus-run-session";
    Listener listener(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "listener"));
    ASSERT_TRUE(listener.Connected());

    const struct {
        const char* what;
        std::function<void()> prepare;
        bool runs;
        bool reachesTheEnd;
    } cases[] = {
        {"a run to its end", [] {}, true, true},
        {"a run that ends on a file that is no bitmap",
         [this] { std::ofstream(folder_ + "/f2.bmp", std::ios::trunc) << "no bitmap"; }, true,
         false},
        {"a cancelled save dialog", [] {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        listener.updates.clear();
        driver_.boxes.clear();
        Run(c.runs ? std::optional(folder_ + "/out.ani") : std::nullopt);
        if (!c.runs) {
            QTest::qWait(200);
            EXPECT_TRUE(listener.updates.empty());
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !listener.updates.empty() && !listener.updates.back().visible; }, 5000))
            << listener.updates.size() << " updates heard";
        EXPECT_EQ(driver_.boxes.size(), c.reachesTheEnd ? 0u : 1u);
        const std::vector<Update>& heard = listener.updates;
        ASSERT_GE(heard.size(), 3u);
        double most = 0;
        for (std::size_t i = 0; i + 1 < heard.size(); ++i) {
            EXPECT_EQ(heard[i].app, QString("application://") + kDesktopFile + ".desktop");
            EXPECT_TRUE(heard[i].visible) << i;
            EXPECT_GE(heard[i].progress, 0.0);
            EXPECT_LE(heard[i].progress, 1.0);
            most = std::max(most, heard[i].progress);
        }
        EXPECT_EQ(heard.front().progress, 0.0) << "the run starts at 0";
        if (c.reachesTheEnd) {
            EXPECT_EQ(most, 1.0);
        } else {
            EXPECT_LT(most, 1.0);
        }
        EXPECT_FALSE(heard.back().visible) << "taken off at the end";
        EXPECT_EQ(form_->ProgressBar1->Position(), c.reachesTheEnd ? 0 : 60)
            << "the window's bar as ever";
    }
}

// No session bus at all (ctest points the bus address at nothing): the run
// goes on as ever and nothing is printed.
TEST_F(LauncherTest, WithoutASessionBusARunSaysNothing) {
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus is there: ctest runs this without one";
    static std::vector<std::string> printed;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            // The offscreen platform's own notes are not the run's.
            if (!text.startsWith("This plugin does not support"))
                printed.push_back(text.toStdString());
        });
    Run(folder_ + "/out.ani");
    qInstallMessageHandler(previous);
    EXPECT_TRUE(driver_.boxes.empty());
    EXPECT_EQ(std::filesystem::file_size(folder_ + "/out.ani"), 2048u * kFiles);
    EXPECT_TRUE(printed.empty()) << printed.front();
}

}  // namespace

#include "launcher_test.moc"
