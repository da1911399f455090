#pragma once
// The player's main window: the screen view, the seek slider, the transport
// (play and pause, the frame number and count, speed, loop), the menus, full
// screen, and the export dialog, which runs beside the window. Animations open
// from the command line, the open dialog, the recent files, or by dropping a
// file on the window. Paths are the file system's bytes, shown with a
// stand-in for a byte that is no UTF-8.
#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "animation/anifile.h"
#include "player/playbackschedule.h"
#include "player/playclock.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QStyle;

namespace player {

class ExportDialog;
class ScreenView;

inline constexpr int kDefaultFps = 25;
inline constexpr int kMaxFps = 100;
inline constexpr char kPlayerTitle[] = "C64 animation player";

// A warning box captioned with the player's title, over `parent` and modal to
// its window only: it does not wait, and playback goes on behind it.
void ShowWarning(QWidget& parent, const QString& text);

class PlayerWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Plays on `clock`; by default on the steady clock.
    explicit PlayerWindow(std::unique_ptr<PlayClock> clock = nullptr, QWidget* parent = nullptr);
    ~PlayerWindow() override;

    // Opens the animation at `path` and shows its first frame. When it cannot
    // be shown, a message box says why and the animation shown before stays.
    bool Open(const std::string& path);

    // The animation shown, or null.
    std::shared_ptr<const animation::AniFile> Animation() const { return animation_; }
    std::int64_t Position() const { return position_; }
    bool Playing() const { return schedule_.has_value(); }
    int Fps() const;
    bool Loop() const;
    ScreenView* View() const { return view_; }

    void Play();
    void Pause();
    void TogglePlay();
    // Shows frame `frame` (clamped to the animation); playback goes on from there.
    void Seek(std::int64_t frame);
    void SetZoom(int zoom);
    // The largest zoom at which the window fits on its screen.
    int MaxZoom() const;
    // Full screen shows only the screen view, at the largest zoom the screen
    // holds; leaving it brings back the controls and the zoom before.
    void SetFullScreen(bool fullScreen);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildMenus();
    void BuildControls();
    void ShowOpenDialog();
    void FillRecentMenu();
    void ShowExportDialog();
    void ShowAbout();
    // The controls and the zoom for the window's state: full screen or not.
    void LayOut();
    void ShowMessage(const QString& text);
    // Shows frame `frame`, which exists; false (and playback stopped) when it
    // cannot be read.
    bool ShowFrame(std::int64_t frame);
    void UpdateControls();
    // Starts the schedule again from the frame shown, now, at the set speed.
    void Restart();
    void ScheduleNext();
    void Tick();

    std::unique_ptr<PlayClock> clock_;
    std::shared_ptr<const animation::AniFile> animation_;
    std::int64_t position_ = 0;
    // While playing: the schedule, and the frame and step it started from.
    std::optional<PlaybackSchedule> schedule_;
    std::int64_t startFrame_ = 0;
    std::int64_t step_ = 0;

    ScreenView* view_ = nullptr;
    QWidget* controls_ = nullptr;  // all but the view: hidden in full screen
    QPushButton* playButton_ = nullptr;
    QSlider* slider_ = nullptr;
    std::unique_ptr<QStyle> seekStyle_;  // the slider's
    QLabel* frameLabel_ = nullptr;
    QSpinBox* speed_ = nullptr;
    QCheckBox* loop_ = nullptr;
    QLabel* partialNotice_ = nullptr;
    QAction* playAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* zoomInAction_ = nullptr;
    QAction* zoomOutAction_ = nullptr;
    QAction* actualSizeAction_ = nullptr;
    QAction* fullScreenAction_ = nullptr;
    QAction* leaveFullScreenAction_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    bool fullScreenLayout_ = false;
    int windowedZoom_ = 1;  // in full screen: the zoom to go back to
    QPointer<ExportDialog> exportDialog_;
};

}  // namespace player
