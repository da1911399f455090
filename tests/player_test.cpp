// The player's window on real widgets: opening by path, open dialog and drop;
// the painted screen; keys, slider, speed, loop and zoom; playback on a clock
// the test moves; the partial-frame notice and the messages for files that
// cannot be shown; an export from the window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/framerenderer.h"
#include "gui/widgets/filechooser.h"
#include "gui/widgets/filenames.h"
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
        std::vector<FrameBytes> frames;
        for (int i = 0; i < kFrames; ++i) frames.push_back(Frame(i));
        whole_ = Path("whole.ani");
        testing_support::WriteAni(dir_ / "whole.ani", frames);
        // The player's settings (its recent files) in the test's folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Shown("settings"));
        auto clock = std::make_unique<FakeClock>();
        clock_ = clock.get();
        window_ = std::make_unique<PlayerWindow>(std::move(clock));
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override { window_.reset(); }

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
        // (Not qWaitForWindowActive: a window counts as active while a dialog
        // over it is.)
        if (QApplication::activeWindow() != window_.get()) {
            window_->activateWindow();
            EXPECT_TRUE(
                QTest::qWaitFor([this] { return QApplication::activeWindow() == window_.get(); }));
        }
        testing_support::Key(*window_, key, modifiers);
    }

    const testing_support::ScratchDir scratch_{TEST_BINARY_DIR};
    const fs::path dir_ = scratch_.Path();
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

    // At 1 x too the slider is as wide as the picture's row, above the
    // transport, and a click on its groove goes to the frame under the
    // pointer, as video players' seek bars do.
    window_->SetZoom(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(slider->width(), window_->View()->width());
    EXPECT_GE(slider->width(), player::ScreenView::ScreenSize(1).width());
    const auto click = [slider](double at) {
        QTest::mouseClick(slider, Qt::LeftButton, {},
                          QPoint(static_cast<int>(slider->width() * at), slider->height() / 2));
    };
    click(0.98);
    EXPECT_EQ(window_->Position(), 9);
    click(0.02);
    EXPECT_EQ(window_->Position(), 0);
    click(0.5);
    EXPECT_GE(window_->Position(), 4);
    EXPECT_LE(window_->Position(), 5);
    EXPECT_EQ(PicturePixel(8, 8), Palette(static_cast<int>(window_->Position())));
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
    // Bytes of another kind of file, no zero padding among them.
    std::ofstream(dir_ / "video.ani", std::ios::binary) << std::string(3 * 2048 + 100, '\x5A');
    fs::create_directories(dir_ / "folder.ani");
    const struct {
        std::string name;
        QString message;
    } cases[] = {
        {"empty.ani", "%: No frames: the file is empty."},
        {"short.ani", "%: No whole frame: its 500 bytes are less than one frame of 2048."},
        {"folder.ani", "%: A folder, not an animation file."},
        {"video.ani",
         "%: Not an animation file: bytes 1000-1023 and 2024-2047 of each 2048-byte frame are "
         "zero, but not in frame 0."},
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

// F, F11 and a double-click on the picture go to full screen and back, and
// Escape leaves it: the screen view alone, the border to the screen's edges,
// at the largest zoom the screen holds, and the keys still work; back in the
// window the controls and the zoom are as before.
TEST_F(PlayerTest, FullScreenShowsOnlyThePictureAndComesBack) {
    ASSERT_TRUE(window_->Open(whole_));
    player::ScreenView* view = window_->View();
    QSlider* slider = Find<QSlider>("position");
    const QSize windowed = window_->size();
    const std::function<void()> enter[] = {
        [this] { Key(Qt::Key_F); },
        [this] { Key(Qt::Key_F11); },
        [view] { QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center()); },
    };
    const std::function<void()> leave[] = {
        [this] { Key(Qt::Key_Escape); },
        [this] { Key(Qt::Key_F); },
        [this] { Key(Qt::Key_F11); },
        [view] { QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center()); },
    };
    for (std::size_t i = 0; i < std::size(leave); ++i) {
        SCOPED_TRACE(i);
        enter[i % std::size(enter)]();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window_->isFullScreen());
        EXPECT_FALSE(window_->menuBar()->isVisible());
        EXPECT_FALSE(slider->isVisible());
        // The test's screen of 1600 x 1200 holds the 384 x 272 screen four times.
        EXPECT_EQ(view->Zoom(), 4);
        EXPECT_EQ(view->size(), window_->screen()->size());
        const QImage shot = view->grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 0), Palette(0));
        EXPECT_EQ(shot.pixelColor(shot.width() - 1, shot.height() / 2), Palette(0));
        Key(Qt::Key_Right);
        EXPECT_EQ(window_->Position(), 1);
        Key(Qt::Key_Left);
        EXPECT_EQ(window_->Position(), 0);

        leave[i]();
        QCoreApplication::processEvents();
        ASSERT_FALSE(window_->isFullScreen());
        EXPECT_TRUE(window_->menuBar()->isVisible());
        EXPECT_TRUE(slider->isVisible());
        EXPECT_EQ(view->Zoom(), 2);
        EXPECT_EQ(window_->size(), windowed);
    }
    // Escape in the window leaves it as it is.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(window_->isFullScreen());
}

// The wheel over the picture steps through the frames: a notch turned away
// from the hand is the next frame; parts of a notch (a touchpad) add up.
TEST_F(PlayerTest, MouseWheelOverThePictureStepsFrames) {
    ASSERT_TRUE(window_->Open(whole_));
    player::ScreenView* view = window_->View();
    const auto turn = [view](int delta) {
        const QPointF at = view->rect().center();
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    };
    const struct {
        int delta;
        std::int64_t position;
    } turns[] = {
        {120, 1}, {120, 2},  {240, 4},  {-120, 3}, {40, 3},   {40, 3},
        {40, 4},  {-360, 1}, {-240, 0}, {-120, 0}, {1200, 9}, {120, 9},
    };
    for (const auto& t : turns) {
        turn(t.delta);
        EXPECT_EQ(window_->Position(), t.position) << t.delta;
    }
    EXPECT_EQ(PicturePixel(8, 8), Palette(9));
}

// Help > About names the player and its version.
TEST_F(PlayerTest, AboutBoxGivesTheVersion) {
    Key(Qt::Key_H, Qt::AltModifier);
    auto* help = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(help, nullptr);
    QTest::keyClick(help, Qt::Key_A);
    auto* about = window_->findChild<QMessageBox*>("about");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "About C64 animation player");
    EXPECT_TRUE(about->text().startsWith("C64 animation player " C64ANIM_VERSION "\n"))
        << about->text().toStdString();
    about->done(QMessageBox::Ok);
}

// File > Open Recent lists the animations opened, newest first and each once,
// up to ten, by the bytes of their paths (a name in Latin-1 too); the number
// keys open them. The list is the player's setting: a new window has it.
TEST_F(PlayerTest, OpenRecentListsTheAnimationsOpenedLast) {
    // The recent files' menu, opened by keys as a person does: Alt+F, R.
    const auto recentMenu = [this]() -> QMenu* {
        Key(Qt::Key_F, Qt::AltModifier);
        auto* file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (file == nullptr) return nullptr;
        QTest::keyClick(file, Qt::Key_R);
        QMenu* recent = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            recent = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return recent != nullptr && recent != file;
        });
        return shown ? recent : nullptr;
    };
    // What the menu lists: each entry's full path (its tip), checked for its
    // number key.
    const auto listed = [](const QMenu& menu) {
        QStringList paths;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator() || action->toolTip() == action->text().remove('&')) continue;
            const int n = static_cast<int>(paths.size()) + 1;
            EXPECT_TRUE(action->text().startsWith(n < 10 ? QString("&%1 ").arg(n) : "1&0 "))
                << action->text().toStdString();
            paths << action->toolTip();
        }
        return paths;
    };
    const auto closeMenus = [] {
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    };

    QMenu* menu = recentMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), "No recent files");
    EXPECT_FALSE(menu->actions().front()->isEnabled());
    closeMenus();

    const std::string latin1 = "caf\xE9.ani";
    for (const std::string& name : {std::string("a.ani"), latin1})
        testing_support::WriteAni(dir_ / name, {Frame(0), Frame(1)});
    for (const std::string& path : {whole_, Path("a.ani"), Path(latin1), whole_})
        ASSERT_TRUE(window_->Open(path));
    menu = recentMenu();
    ASSERT_NE(menu, nullptr);
    const QString cafe = Shown("caf") + QChar(0xFFFD) + ".ani";
    EXPECT_EQ(listed(*menu), (QStringList{Shown("whole.ani"), cafe, Shown("a.ani")}));
    QTest::keyClick(menu, Qt::Key_2);
    EXPECT_EQ(window_->Animation()->Path(), Path(latin1));
    EXPECT_EQ(window_->windowTitle(), "caf\uFFFD.ani \u2014 C64 animation player");

    // A new window: the same list; ten at most, the newest first.
    window_ = std::make_unique<PlayerWindow>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    menu = recentMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(listed(*menu), (QStringList{cafe, Shown("whole.ani"), Shown("a.ani")}));
    closeMenus();
    QStringList newest;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i) + ".ani";
        testing_support::WriteAni(dir_ / name, {Frame(i)});
        ASSERT_TRUE(window_->Open(Path(name)));
        newest.prepend(Shown(name));
    }
    menu = recentMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(listed(*menu), newest.mid(0, 10));
    QTest::keyClick(menu, Qt::Key_0);
    EXPECT_EQ(window_->Animation()->Path(), Path("f2.ani"));

    // Clear Menu empties it.
    menu = recentMenu();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_C);
    menu = recentMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 1);
    closeMenus();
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
    const QPointer<player::ExportDialog> running = dialog;
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.isNull(); }, 30000));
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
    const QPointer<player::ExportDialog> ending = dialog;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ending.isNull(); }, 30000));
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
    const QPointer<player::ExportDialog> programEnding = dialog;
    EXPECT_TRUE(QTest::qWaitFor([&] { return programEnding.isNull(); }, 30000));
    EXPECT_EQ(window_->statusBar()->currentMessage(),
              "Exported frames 1 to 3 to " + Shown("out.prg") + ".");
    std::ifstream program(dir_ / "out.prg", std::ios::binary);
    char start[2] = {};
    program.read(start, 2);
    EXPECT_EQ(start[0], '\x01');
    EXPECT_EQ(start[1], '\x08');
}

// The letters the dialog's visible labels and buttons take with Alt, in the
// order found.
std::vector<QChar> Mnemonics(const QWidget& dialog) {
    std::vector<QChar> letters;
    const auto take = [&letters](const QString& text) {
        for (qsizetype i = text.indexOf('&'); i >= 0 && i + 1 < text.size();
             i = text.indexOf('&', i + 2)) {
            if (text[i + 1] != '&') letters.push_back(text[i + 1].toLower());
        }
    };
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible()) take(label->text());
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->isVisible()) take(button->text());
    return letters;
}

bool AllDifferent(std::vector<QChar> letters) {
    std::sort(letters.begin(), letters.end());
    return std::adjacent_find(letters.begin(), letters.end()) == letters.end();
}

// An animation long enough for an export at the largest scale to run while the
// test looks: 300 frames of 3840 x 2400.
class PlayerExportTest : public PlayerTest {
  protected:
    void SetUp() override {
        PlayerTest::SetUp();
        std::vector<FrameBytes> frames;
        for (int i = 0; i < 300; ++i) frames.push_back(Frame(i));
        testing_support::WriteAni(dir_ / "long.ani", frames);
        ASSERT_TRUE(window_->Open(Path("long.ani")));
    }

    // Ctrl+E in the window: the export dialog it opens, or brings to the front.
    player::ExportDialog* ExportDialog() {
        Key(Qt::Key_E, Qt::ControlModifier);
        QCoreApplication::processEvents();
        const auto dialogs = window_->findChildren<player::ExportDialog*>();
        EXPECT_EQ(dialogs.size(), 1);
        if (dialogs.size() != 1) return nullptr;
        EXPECT_TRUE(dialogs.front()->isVisible());
        return dialogs.front();
    }

    // Sets the dialog to export at the largest scale.
    void Slowest(player::ExportDialog& dialog) {
        dialog.findChild<QLineEdit*>("file")->setText(Shown("long.gif"));
        dialog.findChild<QSpinBox*>("scale")->setValue(animation::kMaxExportScale);
    }

    // Waits for the dialog to end, and gives the status bar's line then.
    QString Ended(player::ExportDialog* dialog) {
        const QPointer<player::ExportDialog> ending = dialog;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ending.isNull(); }, 30000));
        return window_->statusBar()->currentMessage();
    }
};

// The export runs beside the window, which goes on playing and takes its keys
// (nothing is modal); Ctrl+E brings the running export's dialog to the front,
// and another animation opened leaves the export running. A dialog not yet
// started closes when another animation opens: it was for the one before.
TEST_F(PlayerExportTest, ExportRunsBesideThePlayingWindow) {
    window_->Play();
    clock_->Advance(40ms);
    player::ExportDialog* dialog = ExportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(window_->Playing());
    Slowest(*dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>("export"), Qt::LeftButton);
    ASSERT_TRUE(dialog->Running());

    clock_->Advance(40ms);
    EXPECT_EQ(window_->Position(), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Key(Qt::Key_Space);
    EXPECT_FALSE(window_->Playing());
    Key(Qt::Key_Right);
    EXPECT_EQ(window_->Position(), 3);
    EXPECT_EQ(ExportDialog(), dialog);
    EXPECT_TRUE(dialog->Running());
    ASSERT_TRUE(window_->Open(whole_));
    QCoreApplication::processEvents();
    ASSERT_EQ(window_->findChild<player::ExportDialog*>(), dialog);
    EXPECT_TRUE(dialog->Running());

    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    const QString stopped = Ended(dialog);
    EXPECT_TRUE(
        QRegularExpression("^Export stopped: " + QRegularExpression::escape(Shown("long.gif")) +
                           " holds frames 0 to [0-9]+\\.$")
            .match(stopped)
            .hasMatch())
        << stopped.toStdString();

    dialog = ExportDialog();
    ASSERT_NE(dialog, nullptr);
    const QPointer<player::ExportDialog> idle = dialog;
    ASSERT_TRUE(window_->Open(Path("long.ani")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(idle.isNull());
}

// Alt and a letter press one thing each in the export dialog, before and
// during an export (Scale and Stop both took the S, so Alt+S pressed nothing).
TEST_F(PlayerExportTest, EachMnemonicOfTheExportDialogIsItsOwn) {
    player::ExportDialog* dialog = ExportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(AllDifferent(Mnemonics(*dialog)));
    const auto alt = [&dialog](Qt::Key key) {
        if (QApplication::activeWindow() != dialog) {
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
        }
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        QCoreApplication::processEvents();
    };
    const struct {
        Qt::Key key;
        const char* field;
    } fields[] = {
        {Qt::Key_S, "scale"}, {Qt::Key_P, "fps"},  {Qt::Key_R, "from"},
        {Qt::Key_T, "to"},    {Qt::Key_F, "file"},
    };
    for (const auto& f : fields) {
        alt(f.key);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), f.field);
    }
    // A button's mnemonic clicks it a moment later, as a click shows.
    alt(Qt::Key_B);
    platform::widgets::FileChooser* chooser = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        chooser = dialog->findChild<platform::widgets::FileChooser*>();
        return chooser != nullptr && chooser->isVisible();
    }));
    ASSERT_NE(chooser, nullptr);
    chooser->reject();

    Slowest(*dialog);
    alt(Qt::Key_E);
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return dialog->Running(); }));
    const std::vector<QChar> running = Mnemonics(*dialog);
    EXPECT_TRUE(AllDifferent(running));
    EXPECT_NE(std::find(running.begin(), running.end(), QChar('o')), running.end());
    alt(Qt::Key_O);
    EXPECT_TRUE(Ended(dialog).startsWith("Export stopped: "));

    dialog = ExportDialog();
    ASSERT_NE(dialog, nullptr);
    const QPointer<player::ExportDialog> cancelled = dialog;
    alt(Qt::Key_C);
    EXPECT_TRUE(QTest::qWaitFor([&] { return cancelled.isNull(); }));
}

}  // namespace
