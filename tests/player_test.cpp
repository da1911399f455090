// The player's window on real widgets: opening by path, open dialog and drop;
// the painted screen; keys, slider, speed, loop and zoom; playback on a clock
// the test moves; the partial-frame notice and the messages for files that
// cannot be shown; an export from the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/framerenderer.h"
#include "platform/widgets/filechooser.h"
#include "platform/widgets/filenames.h"
#include "player/exportdialog.h"
#include "player/playerwindow.h"
#include "player/screenview.h"
#include "tests/support/anifixture.h"
#include "tests/support/ffmpegtool.h"
#include "tests/support/modaldriver.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using animation::FrameBytes;
using player::PlayClock;
using player::PlayerWindow;
using testing_support::kPaletteRgb;

constexpr int kFrames = 10;

// A clock the test moves by hand; a due wake-up runs when the clock passes it,
// late by as much as the step overshoots, as a busy event loop wakes late.
class FakeClock final : public PlayClock {
  public:
    Time Now() const override { return now_; }
    void WakeAt(Time when, std::function<void()> wake) override {
        due_ = when;
        wake_ = std::move(wake);
    }
    void CancelWake() override { wake_ = nullptr; }

    void Advance(Time step) {
        now_ += step;
        while (wake_ && due_ <= now_) std::exchange(wake_, nullptr)();
    }
    bool Waiting() const { return static_cast<bool>(wake_); }

  private:
    Time now_ = 1000s;  // any start; the player only takes differences
    Time due_{};
    std::function<void()> wake_;
};

// Frame i: every cell in colour i, but for a marker cell in the top-left corner
// (colour 15 - i) so that a picture shows the frame's orientation.
FrameBytes Frame(int i) {
    return testing_support::PackFrame(
        [i](int x, int y) { return x == 0 && y == 0 ? 15 - i % 16 : i % 16; });
}

class PlayerTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { testing_support::TestApp(); }

    void SetUp() override {
        dir_ = testing_support::ScratchDir(TEST_BINARY_DIR);
        std::vector<FrameBytes> frames;
        for (int i = 0; i < kFrames; ++i) frames.push_back(Frame(i));
        whole_ = Path("whole.ani");
        testing_support::WriteAni(dir_ / "whole.ani", frames);
        auto clock = std::make_unique<FakeClock>();
        clock_ = clock.get();
        window_ = std::make_unique<PlayerWindow>(std::move(clock));
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override {
        window_.reset();
        fs::remove_all(dir_);
    }

    // The path of a file of the test's folder, as bytes and as it is shown.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    QString Shown(const std::string& name) const { return QString::fromStdString(Path(name)); }

    template <typename T>
    T* Find(const char* name) const {
        T* widget = window_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QString FrameText() const { return Find<QLabel>("frame")->text(); }

    // The texts of the message boxes open on the window, which are closed.
    QStringList TakeMessages() {
        QCoreApplication::processEvents();
        QStringList texts;
        for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
            if (!box->isVisible()) continue;
            texts << box->text();
            box->done(QMessageBox::Ok);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return texts;
    }

    // The colour of the picture's pixel at (x, y) as the view holds it.
    QColor PicturePixel(int x, int y) const { return window_->View()->Picture().pixelColor(x, y); }
    static QColor Palette(int index) {
        return QColor(kPaletteRgb[index][0], kPaletteRgb[index][1], kPaletteRgb[index][2]);
    }

    // A key pressed in the window, on the widget with its focus.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (QApplication::activeWindow() != window_.get()) {
            window_->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        }
        testing_support::Key(*window_, key, modifiers);
    }

    fs::path dir_;
    std::string whole_;
    FakeClock* clock_ = nullptr;
    std::unique_ptr<PlayerWindow> window_;
};

TEST_F(PlayerTest, OpensAnAnimationAndShowsItsFirstFrame) {
    EXPECT_EQ(window_->windowTitle(), "C64 animation player");
    EXPECT_EQ(FrameText(), "No animation");
    EXPECT_FALSE(Find<QPushButton>("play")->isEnabled());

    ASSERT_TRUE(window_->Open(whole_));
    EXPECT_EQ(window_->windowTitle(), "whole.ani \u2014 C64 animation player");
    EXPECT_EQ(FrameText(), "Frame 0 of 10 (0\u20139)");
    EXPECT_EQ(Find<QSlider>("position")->maximum(), kFrames - 1);
    EXPECT_TRUE(Find<QPushButton>("play")->isEnabled());
    EXPECT_FALSE(Find<QLabel>("partial")->isVisible());
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(PicturePixel(0, 0), Palette(15));
    EXPECT_EQ(PicturePixel(100, 100), Palette(0));
}

// The window as painted: the border around the picture, and every pixel of the
// picture its cell's colour, each cell zoom x 4 pixels square.
TEST_F(PlayerTest, PaintsTheScreenInsideItsBorderAtIntegerZoom) {
    ASSERT_TRUE(window_->Open(whole_));
    window_->Seek(3);
    for (const int zoom : {1, 2}) {
        SCOPED_TRACE(zoom);
        // Past what the test screen holds, when it is small.
        player::ScreenView* view = window_->View();
        view->SetZoom(zoom);
        window_->adjustSize();
        QCoreApplication::processEvents();
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB888);
        const QSize screen = player::ScreenView::ScreenSize(zoom);
        ASSERT_GE(shot.width(), screen.width());
        ASSERT_GE(shot.height(), screen.height());
        const int left = (shot.width() - screen.width()) / 2;
        const int top = (shot.height() - screen.height()) / 2;
        const int pictureLeft = left + player::kBorderWidth * zoom;
        const int pictureTop = top + player::kBorderHeight * zoom;

        std::vector<std::uint8_t> want(static_cast<std::size_t>(320 * zoom * 200 * zoom * 3));
        animation::RenderRgb(Frame(3), zoom, want.data(), static_cast<std::size_t>(320 * zoom * 3));
        int wrong = 0;
        for (int y = 0; y < 200 * zoom; ++y) {
            for (int x = 0; x < 320 * zoom; ++x) {
                const std::uint8_t* rgb = &want[static_cast<std::size_t>((y * 320 * zoom + x) * 3)];
                if (shot.pixelColor(pictureLeft + x, pictureTop + y) !=
                    QColor(rgb[0], rgb[1], rgb[2]))
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
        // The border: black at its four edges and up to the picture.
        for (const QPoint p :
             {QPoint(left, top), QPoint(left + screen.width() - 1, top),
              QPoint(left, top + screen.height() - 1), QPoint(pictureLeft - 1, pictureTop),
              QPoint(pictureLeft, pictureTop - 1),
              QPoint(pictureLeft + 320 * zoom, pictureTop + 200 * zoom)})
            EXPECT_EQ(shot.pixelColor(p), Palette(0)) << p.x() << ", " << p.y();
    }
}

TEST_F(PlayerTest, KeysStepThroughTheFrames) {
    ASSERT_TRUE(window_->Open(whole_));
    const struct {
        int key;
        std::int64_t position;
    } steps[] = {
        {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1}, {Qt::Key_End, 9},
        {Qt::Key_Right, 9}, {Qt::Key_Home, 0},  {Qt::Key_Left, 0}, {Qt::Key_Right, 1},
    };
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(window_->Position(), step.position)
            << QKeySequence(step.key).toString().toStdString();
        EXPECT_EQ(Find<QSlider>("position")->value(), step.position);
        EXPECT_EQ(PicturePixel(8, 8), Palette(static_cast<int>(step.position)));
    }
    EXPECT_EQ(FrameText(), "Frame 1 of 10 (0\u20139)");

    Key(Qt::Key_Space);
    EXPECT_TRUE(window_->Playing());
    EXPECT_EQ(Find<QPushButton>("play")->text(), "Pause");
    Key(Qt::Key_Space);
    EXPECT_FALSE(window_->Playing());
    EXPECT_EQ(Find<QPushButton>("play")->text(), "Play");
    // The button does the same.
    QTest::mouseClick(Find<QPushButton>("play"), Qt::LeftButton);
    EXPECT_TRUE(window_->Playing());
}

TEST_F(PlayerTest, SliderScrubsAndFollowsThePosition) {
    ASSERT_TRUE(window_->Open(whole_));
    QSlider* slider = Find<QSlider>("position");
    // As a drag moves the handle.
    slider->setSliderDown(true);
    for (const int value : {4, 7, 2}) {
        slider->setSliderPosition(value);
        EXPECT_EQ(window_->Position(), value);
        EXPECT_EQ(PicturePixel(8, 8), Palette(value));
        EXPECT_EQ(FrameText(), QString("Frame %1 of 10 (0\u20139)").arg(value));
    }
    slider->setSliderDown(false);
    // A click in the groove pages on.
    QTest::mouseClick(slider, Qt::LeftButton, {},
                      QPoint(slider->width() - 2, slider->height() / 2));
    EXPECT_GT(window_->Position(), 2);
    Key(Qt::Key_Home);
    EXPECT_EQ(slider->value(), 0);

    // The slider keeps its length while the frame number grows by a digit.
    std::vector<FrameBytes> frames(12, Frame(0));
    testing_support::WriteAni(dir_ / "twelve.ani", frames);
    ASSERT_TRUE(window_->Open(Path("twelve.ani")));
    QCoreApplication::processEvents();
    const int width = slider->width();
    Key(Qt::Key_End);
    QCoreApplication::processEvents();
    EXPECT_EQ(FrameText(), "Frame 11 of 12 (0\u201311)");
    EXPECT_EQ(slider->width(), width);
}

// Frame k after Play is shown from start + k / fps on, however late the
// wake-ups come: after ten minutes of 25 fps in uneven steps the frame shown
// is exactly the one due, not one that late wake-ups have held back.
TEST_F(PlayerTest, PlaybackKeepsToTheClock) {
    ASSERT_TRUE(window_->Open(whole_));
    window_->SetZoom(1);
    EXPECT_EQ(window_->Fps(), 25);
    window_->Play();
    const std::chrono::nanoseconds steps[] = {7ms, 39ms, 41ms, 13ms, 90ms, 1ms, 40ms, 23ms, 117ms};
    std::chrono::nanoseconds elapsed{0};
    std::size_t next = 0;
    while (elapsed < 600s) {
        const auto step = steps[next++ % std::size(steps)];
        clock_->Advance(step);
        elapsed += step;
        const std::int64_t due = elapsed.count() * 25 / 1'000'000'000;
        ASSERT_EQ(window_->Position(), due % kFrames) << "at " << elapsed.count() << " ns";
        ASSERT_TRUE(window_->Playing());
    }
    // Exactly on a frame's time: that frame.
    const std::int64_t done = elapsed.count() * 25 / 1'000'000'000;
    clock_->Advance(std::chrono::nanoseconds((done + 1) * 40'000'000) - elapsed);
    EXPECT_EQ(window_->Position(), (done + 1) % kFrames);
}

TEST_F(PlayerTest, SpeedChangeKeepsTheFrameAndGoesOnAtTheNewRate) {
    ASSERT_TRUE(window_->Open(whole_));
    window_->Play();
    clock_->Advance(130ms);  // 25 fps: frame 3
    ASSERT_EQ(window_->Position(), 3);
    QSpinBox* speed = Find<QSpinBox>("speed");
    speed->setValue(10);  // from frame 3 at 10 fps
    EXPECT_EQ(window_->Position(), 3);
    clock_->Advance(99ms);
    EXPECT_EQ(window_->Position(), 3);
    clock_->Advance(1ms);
    EXPECT_EQ(window_->Position(), 4);
    clock_->Advance(500ms);
    EXPECT_EQ(window_->Position(), 9);
    clock_->Advance(100ms);
    EXPECT_EQ(window_->Position(), 0);  // looped
    // Keys while playing: the frame moves and playback goes on from it.
    Key(Qt::Key_End);
    EXPECT_EQ(window_->Position(), 9);
    clock_->Advance(100ms);
    EXPECT_EQ(window_->Position(), 0);
    EXPECT_TRUE(window_->Playing());
}

TEST_F(PlayerTest, WithoutLoopPlaybackStopsAtTheLastFrame) {
    ASSERT_TRUE(window_->Open(whole_));
    QCheckBox* loop = Find<QCheckBox>("loop");
    EXPECT_TRUE(loop->isChecked());
    Key(Qt::Key_L);
    EXPECT_FALSE(loop->isChecked());
    EXPECT_FALSE(window_->Loop());
    window_->Seek(7);
    Key(Qt::Key_Space);
    clock_->Advance(80ms);  // two frame times at 25 fps
    EXPECT_EQ(window_->Position(), 9);
    EXPECT_FALSE(window_->Playing());
    EXPECT_FALSE(clock_->Waiting());
    clock_->Advance(1s);
    EXPECT_EQ(window_->Position(), 9);
    // Play at the last frame starts again from the first.
    Key(Qt::Key_Space);
    EXPECT_EQ(window_->Position(), 0);
    EXPECT_TRUE(window_->Playing());
    // A click on the box turns looping on again.
    QTest::mouseClick(loop, Qt::LeftButton, {}, QPoint(4, loop->height() / 2));
    EXPECT_TRUE(window_->Loop());
    clock_->Advance(400ms);
    EXPECT_EQ(window_->Position(), 0);
    EXPECT_TRUE(window_->Playing());
}

TEST_F(PlayerTest, PartialLastFrameIsNoticed) {
    testing_support::WriteAni(dir_ / "cut.ani", {Frame(0), Frame(1), Frame(2)}, 1000);
    ASSERT_TRUE(window_->Open(Path("cut.ani")));
    QLabel* notice = Find<QLabel>("partial");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(),
              "The last frame is partial: the file ends 1000 bytes into it (of 2048), as when a "
              "conversion stopped on an error. Only the 3 whole frames are shown.");
    EXPECT_EQ(FrameText(), "Frame 0 of 3 (0\u20132)");
    Key(Qt::Key_End);
    EXPECT_EQ(window_->Position(), 2);
    EXPECT_TRUE(TakeMessages().isEmpty());
    // A whole file takes the notice away.
    ASSERT_TRUE(window_->Open(whole_));
    EXPECT_FALSE(notice->isVisible());
}

TEST_F(PlayerTest, FilesThatCannotBeShownGetAMessageAndTheWindowGoesOn) {
    ASSERT_TRUE(window_->Open(whole_));
    Key(Qt::Key_Right);
    testing_support::WriteAni(dir_ / "empty.ani", {});
    testing_support::WriteAni(dir_ / "short.ani", {}, 500);
    fs::create_directories(dir_ / "folder.ani");
    const struct {
        std::string name;
        QString message;
    } cases[] = {
        {"empty.ani", "%: No frames: the file is empty."},
        {"short.ani", "%: No whole frame: its 500 bytes are less than one frame of 2048."},
        {"folder.ani", "%: A folder, not an animation file."},
        {"missing.ani", "%: Cannot open file (No such file or directory)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(window_->Open(Path(c.name)));
        EXPECT_EQ(TakeMessages(), QStringList{QString(c.message).replace("%", Shown(c.name))});
        // What was shown stays, and the keys still work.
        EXPECT_EQ(window_->windowTitle(), "whole.ani \u2014 C64 animation player");
        EXPECT_EQ(window_->Position(), 1);
        Key(Qt::Key_Right);
        Key(Qt::Key_Left);
        EXPECT_EQ(window_->Position(), 1);
    }
}

TEST_F(PlayerTest, FileCutWhilePlayingStopsWithAMessage) {
    ASSERT_TRUE(window_->Open(whole_));
    window_->Play();
    fs::resize_file(dir_ / "whole.ani", 2 * 2048);
    clock_->Advance(40ms);  // frame 1 reads
    EXPECT_EQ(window_->Position(), 1);
    clock_->Advance(40ms);  // frame 2 is gone
    EXPECT_FALSE(window_->Playing());
    EXPECT_EQ(window_->Position(), 1);
    EXPECT_EQ(TakeMessages(),
              QStringList{Shown("whole.ani") + ": Cannot read frame 2: the file has become "
                                               "shorter since it was opened."});
}

// The shared file dialog, at the folder the player started in; a name whose
// bytes are no UTF-8 (Latin-1 "café") is listed with a stand-in and opens.
TEST_F(PlayerTest, OpensFromTheOpenDialog) {
    const std::string latin1 = "caf\xE9.ani";
    fs::copy_file(dir_ / "whole.ani", dir_ / latin1);
    Key(Qt::Key_O, Qt::ControlModifier);
    QCoreApplication::processEvents();
    auto* dialog = window_->findChild<platform::widgets::FileChooser*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->Folder(), platform::widgets::CurrentFolder());
    dialog->SetFolder(dir_.string());
    const std::vector<QString> listed = testing_support::ShownNames(*dialog);
    EXPECT_NE(std::find(listed.begin(), listed.end(), QString("caf\uFFFD.ani")), listed.end());
    testing_support::TypeName(*dialog, "caf\uFFFD.ani");
    QCoreApplication::processEvents();
    EXPECT_EQ(FrameText(), "Frame 0 of 10 (0\u20139)");
    EXPECT_EQ(window_->windowTitle(), "caf\uFFFD.ani \u2014 C64 animation player");
    EXPECT_EQ(window_->Animation()->Path(), Path(latin1));

    // The next dialog starts in the folder of the animation shown.
    Key(Qt::Key_O, Qt::ControlModifier);
    QCoreApplication::processEvents();
    dialog = window_->findChild<platform::widgets::FileChooser*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Folder(), dir_.string());
    testing_support::TypeName(*dialog, "whole.ani");
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->windowTitle(), "whole.ani \u2014 C64 animation player");
}

TEST_F(PlayerTest, OpensADroppedFile) {
    auto drop = [this](QMimeData* data) {
        const QPoint at = window_->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window_.get(), &drop);
        return drop.isAccepted();
    };
    QMimeData text;
    text.setText("whole.ani");
    EXPECT_FALSE(drop(&text));
    QMimeData remote;
    remote.setUrls({QUrl("https://example.invalid/whole.ani")});
    EXPECT_FALSE(drop(&remote));
    EXPECT_EQ(FrameText(), "No animation");

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(Shown("whole.ani"))});
    EXPECT_TRUE(drop(&file));
    EXPECT_EQ(FrameText(), "Frame 0 of 10 (0\u20139)");

    // A file manager's URL carries a name's bytes percent-encoded.
    const std::string latin1 = "caf\xE9.ani";
    testing_support::WriteAni(dir_ / latin1, {Frame(0), Frame(1)});
    QMimeData encoded;
    encoded.setUrls({QUrl::fromEncoded(
        "file://" + QByteArray::fromStdString(Path(latin1)).toPercentEncoding("/"))});
    EXPECT_TRUE(drop(&encoded));
    EXPECT_EQ(FrameText(), "Frame 0 of 2 (0\u20131)");
    EXPECT_EQ(window_->Animation()->Path(), Path(latin1));
}

// Each zoom step, in and out, fits the window to the picture, and the largest
// zoom is the screen's whatever the zoom it is asked at.
TEST_F(PlayerTest, ZoomKeepsCellsWholeUpToTheScreensLimit) {
    ASSERT_TRUE(window_->Open(whole_));
    const int largest = window_->MaxZoom();
    ASSERT_GE(largest, 3) << "the test's screen leaves no room to zoom";
    EXPECT_EQ(window_->View()->Zoom(), 2);
    const auto expectZoom = [this, largest](int zoom) {
        SCOPED_TRACE(zoom);
        EXPECT_EQ(window_->View()->Zoom(), zoom);
        EXPECT_EQ(window_->MaxZoom(), largest);
        EXPECT_EQ(window_->View()->Picture().size(), QSize(320, 200) * zoom);
        // The window is fitted to it: as high as the picture needs, and as wide
        // as the picture or the transport below it.
        QCoreApplication::processEvents();
        EXPECT_EQ(window_->size(), window_->sizeHint());
        EXPECT_EQ(window_->View()->height(), player::ScreenView::ScreenSize(zoom).height());
        EXPECT_GE(window_->View()->width(), player::ScreenView::ScreenSize(zoom).width());
    };
    for (const int zoom : {1, 2, 1}) {
        window_->SetZoom(zoom);
        expectZoom(zoom);
    }
    for (int zoom = 2; zoom <= largest; ++zoom) {
        Key(Qt::Key_Plus, Qt::ControlModifier);
        expectZoom(zoom);
    }
    Key(Qt::Key_Plus, Qt::ControlModifier);
    expectZoom(largest);
    for (int zoom = largest - 1; zoom >= 1; --zoom) {
        Key(Qt::Key_Minus, Qt::ControlModifier);
        expectZoom(zoom);
    }
    Key(Qt::Key_Minus, Qt::ControlModifier);
    expectZoom(1);
    Key(Qt::Key_Plus, Qt::ControlModifier);
    expectZoom(2);
}

TEST_F(PlayerTest, ExportsFromTheWindow) {
    if (!testing_support::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
    ASSERT_TRUE(window_->Open(whole_));
    Key(Qt::Key_E, Qt::ControlModifier);
    QCoreApplication::processEvents();
    auto* dialog = window_->findChild<player::ExportDialog*>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    auto* file = dialog->findChild<QLineEdit*>("file");
    EXPECT_EQ(file->text(), Shown("whole.gif"));
    EXPECT_EQ(dialog->findChild<QSpinBox*>("fps")->value(), 25);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("to")->value(), kFrames - 1);

    // A name the exporter refuses: a message, and the dialog stays.
    file->setText(Shown("out.avi"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("export"), Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* box = dialog->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), Shown("out.avi") +
                               ": Cannot export to this name: it must end in .gif, "
                               ".mp4, .webm, .png, .prg or .crt.");
    box->done(QMessageBox::Ok);
    EXPECT_TRUE(dialog->isVisible());

    file->setText(Shown("out.mp4"));
    dialog->findChild<QSpinBox*>("scale")->setValue(2);
    dialog->findChild<QSpinBox*>("from")->setValue(2);
    dialog->findChild<QSpinBox*>("to")->setValue(5);
    QTest::mouseClick(dialog->findChild<QPushButton*>("export"), Qt::LeftButton);
    EXPECT_TRUE(dialog->Running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 30000));
    EXPECT_EQ(window_->statusBar()->currentMessage(),
              "Exported frames 2 to 5 to " + Shown("out.mp4") + ".");
    const auto probe = testing_support::ProbeVideo(dir_ / "out.mp4");
    EXPECT_EQ(probe.width, 640);
    EXPECT_EQ(probe.times.size(), 4u);

    // A single PNG proposes the frame shown; "~" is the home folder.
    window_->Seek(6);
    Key(Qt::Key_E, Qt::ControlModifier);
    QCoreApplication::processEvents();
    dialog = window_->findChild<player::ExportDialog*>();
    ASSERT_NE(dialog, nullptr);
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(dir_.string()));
    dialog->findChild<QLineEdit*>("file")->setText("~/still.png");
    EXPECT_EQ(dialog->findChild<QSpinBox*>("from")->value(), 6);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("to")->value(), 6);
    QTest::mouseClick(dialog->findChild<QPushButton*>("export"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 30000));
    qputenv("HOME", home);
    const auto still = testing_support::DecodeRgb(dir_ / "still.png", 320, 200);
    ASSERT_EQ(still.size(), 1u);
    EXPECT_TRUE(std::equal(still[0].begin(), still[0].begin() + 3, kPaletteRgb[9]));  // marker
    EXPECT_TRUE(std::equal(still[0].end() - 3, still[0].end(), kPaletteRgb[6]));

    // A C64 program of frames 1 to 3: a BASIC line at $0801 and the player.
    Key(Qt::Key_E, Qt::ControlModifier);
    QCoreApplication::processEvents();
    dialog = window_->findChild<player::ExportDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("file")->setText(Shown("out.prg"));
    dialog->findChild<QSpinBox*>("from")->setValue(1);
    dialog->findChild<QSpinBox*>("to")->setValue(3);
    QTest::mouseClick(dialog->findChild<QPushButton*>("export"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 30000));
    EXPECT_EQ(window_->statusBar()->currentMessage(),
              "Exported frames 1 to 3 to " + Shown("out.prg") + ".");
    std::ifstream program(dir_ / "out.prg", std::ios::binary);
    char start[2] = {};
    program.read(start, 2);
    EXPECT_EQ(start[0], '\x01');
    EXPECT_EQ(start[1], '\x08');
}

}  // namespace
