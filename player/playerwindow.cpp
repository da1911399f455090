#include "player/playerwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "gui/widgets/filechooser.h"
#include "gui/widgets/filenames.h"
#include "player/exportdialog.h"
#include "player/screenview.h"

namespace player {

namespace {

// The zoom a new window starts with, when it fits.
constexpr int kStartZoom = 2;

// The open dialog's filter: animation files, or every file.
constexpr char kAnimationFilter[] = "C64 animation (*.ani)|*.ani|All files (*.*)|*.*||";

// The player's settings, $XDG_CONFIG_HOME/c64anim/c64anim-player.conf (by
// default under ~/.config): the animations opened last, newest first, as the
// bytes of their absolute paths.
constexpr char kSettingsFolder[] = "c64anim";
constexpr char kSettingsName[] = "c64anim-player";
constexpr char kRecentKey[] = "recentFiles";
constexpr int kMaxRecent = 10;
// How wide a recent file's path may be in the menu before its middle is left out.
constexpr int kRecentTextWidth = 480;

std::vector<std::string> ReadRecent() {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kSettingsFolder,
                             kSettingsName);
    std::vector<std::string> paths;
    for (const QVariant& path : settings.value(kRecentKey).toList()) {
        if (static_cast<int>(paths.size()) == kMaxRecent) break;
        if (!path.toByteArray().isEmpty()) paths.push_back(path.toByteArray().toStdString());
    }
    return paths;
}

void WriteRecent(const std::vector<std::string>& paths) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kSettingsFolder,
                       kSettingsName);
    QVariantList list;
    for (const std::string& path : paths) list.push_back(QByteArray::fromStdString(path));
    if (list.isEmpty())
        settings.remove(kRecentKey);
    else
        settings.setValue(kRecentKey, list);
}

// `path` first among the recent files, once.
void AddRecent(const std::string& path) {
    std::vector<std::string> paths = ReadRecent();
    std::erase(paths, path);
    paths.insert(paths.begin(), path);
    if (static_cast<int>(paths.size()) > kMaxRecent) paths.resize(kMaxRecent);
    WriteRecent(paths);
}

// A click on the seek slider's groove goes to the frame under the pointer and
// drags on from there, as the seek bars of video players do, whatever the
// desktop's style would do (some page towards it).
class SeekStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton | Qt::MiddleButton;
        if (hint == SH_Slider_PageSetButtons) return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The one local file among dropped URLs, as the bytes of its path (a file URL
// carries them percent-encoded), or an empty string.
std::string DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().front();
    if (!url.isLocalFile()) return {};
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

// The frame shown and the animation's frames, as the label beside the slider
// says them.
QString FrameText(std::int64_t position, std::int64_t count) {
    return PlayerWindow::tr("Frame %1 of %2 (0\u2013%3)").arg(position).arg(count).arg(count - 1);
}

// The text of an error, whose path may hold bytes that are no UTF-8.
QString ErrorText(const animation::AnimationError& error) {
    return platform::widgets::ShownName(error.what());
}

}  // namespace

PlayerWindow::PlayerWindow(std::unique_ptr<PlayClock> clock, QWidget* parent)
    : QMainWindow(parent), clock_(clock ? std::move(clock) : std::make_unique<SteadyPlayClock>()) {
    setWindowTitle(kPlayerTitle);
    setAcceptDrops(true);
    BuildControls();
    BuildMenus();
    SetZoom(std::min(kStartZoom, MaxZoom()));
    UpdateControls();
    view_->setFocus();
}

PlayerWindow::~PlayerWindow() {
    clock_->CancelWake();
    slider_->setStyle(nullptr);
}

void PlayerWindow::BuildControls() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    view_ = new ScreenView(central);
    connect(view_, &ScreenView::DoubleClicked, this, [this] { SetFullScreen(!isFullScreen()); });
    connect(view_, &ScreenView::WheelTurned, this, [this](int steps) { Seek(position_ + steps); });
    layout->addWidget(view_, 1);

    controls_ = new QWidget(central);
    auto* controlsLayout = new QVBoxLayout(controls_);
    controlsLayout->setContentsMargins(0, 0, 0, 0);
    // The seek slider as wide as the window, above the transport.
    slider_ = new QSlider(Qt::Horizontal, controls_);
    slider_->setObjectName("position");
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setTracking(true);
    seekStyle_ = std::make_unique<SeekStyle>();
    slider_->setStyle(seekStyle_.get());
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (value != position_) Seek(value);
    });
    controlsLayout->addWidget(slider_);

    auto* transport = new QHBoxLayout;
    playButton_ = new QPushButton(tr("Play"), controls_);
    playButton_->setObjectName("play");
    playButton_->setFocusPolicy(Qt::NoFocus);
    connect(playButton_, &QPushButton::clicked, this, &PlayerWindow::TogglePlay);
    transport->addWidget(playButton_);

    frameLabel_ = new QLabel(controls_);
    frameLabel_->setObjectName("frame");
    transport->addWidget(frameLabel_);
    transport->addStretch(1);

    auto* speedLabel = new QLabel(tr("Speed"), controls_);
    transport->addWidget(speedLabel);
    speed_ = new QSpinBox(controls_);
    speed_->setObjectName("speed");
    speed_->setRange(1, kMaxFps);
    speed_->setValue(kDefaultFps);
    speed_->setSuffix(tr(" fps"));
    speed_->setFocusPolicy(Qt::ClickFocus);
    speedLabel->setBuddy(speed_);
    connect(speed_, &QSpinBox::valueChanged, this, [this] {
        if (Playing()) Restart();
    });
    // Enter ends the typing; the keys go back to the transport.
    connect(speed_, &QSpinBox::editingFinished, view_, [this] { view_->setFocus(); });
    transport->addWidget(speed_);

    loop_ = new QCheckBox(tr("Loop"), controls_);
    loop_->setObjectName("loop");
    loop_->setChecked(true);
    loop_->setFocusPolicy(Qt::NoFocus);
    transport->addWidget(loop_);
    controlsLayout->addLayout(transport);

    partialNotice_ = new QLabel(controls_);
    partialNotice_->setObjectName("partial");
    partialNotice_->setWordWrap(true);
    partialNotice_->hide();
    controlsLayout->addWidget(partialNotice_);
    layout->addWidget(controls_);
    setCentralWidget(central);
}

void PlayerWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* open = file->addAction(tr("&Open..."), this, &PlayerWindow::ShowOpenDialog);
    open->setShortcut(QKeySequence::Open);
    recentMenu_ = file->addMenu(tr("Open &Recent"));
    recentMenu_->setObjectName("recent");
    connect(recentMenu_, &QMenu::aboutToShow, this, &PlayerWindow::FillRecentMenu);
    exportAction_ = file->addAction(tr("&Export..."), this, &PlayerWindow::ShowExportDialog);
    exportAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* play = menuBar()->addMenu(tr("&Play"));
    playAction_ = play->addAction(tr("&Play"), this, &PlayerWindow::TogglePlay);
    playAction_->setShortcut(Qt::Key_Space);
    const struct {
        const char* text;
        Qt::Key key;
        std::function<std::int64_t()> target;
    } steps[] = {
        {"&Previous Frame", Qt::Key_Left, [this] { return position_ - 1; }},
        {"&Next Frame", Qt::Key_Right, [this] { return position_ + 1; }},
        {"&First Frame", Qt::Key_Home, [] { return std::int64_t{0}; }},
        {"&Last Frame", Qt::Key_End,
         [this] { return animation_ ? animation_->FrameCount() - 1 : 0; }},
    };
    for (const auto& step : steps) {
        QAction* action =
            play->addAction(tr(step.text), this, [this, target = step.target] { Seek(target()); });
        action->setShortcut(step.key);
    }
    play->addSeparator();
    QAction* loop = play->addAction(tr("L&oop"));
    loop->setCheckable(true);
    loop->setChecked(loop_->isChecked());
    loop->setShortcut(Qt::Key_L);
    connect(loop, &QAction::toggled, loop_, &QCheckBox::setChecked);
    connect(loop_, &QCheckBox::toggled, loop, &QAction::setChecked);

    QMenu* view = menuBar()->addMenu(tr("&View"));
    zoomInAction_ = view->addAction(tr("Zoom &In"), this, [this] { SetZoom(view_->Zoom() + 1); });
    zoomInAction_->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    zoomOutAction_ = view->addAction(tr("Zoom &Out"), this, [this] { SetZoom(view_->Zoom() - 1); });
    zoomOutAction_->setShortcut(QKeySequence::ZoomOut);
    actualSizeAction_ = view->addAction(tr("&Actual Size"), this, [this] { SetZoom(1); });
    actualSizeAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    view->addSeparator();
    fullScreenAction_ = view->addAction(tr("&Full Screen"), this, &PlayerWindow::SetFullScreen);
    fullScreenAction_->setCheckable(true);
    fullScreenAction_->setShortcuts({Qt::Key_F, Qt::Key_F11});
    leaveFullScreenAction_ = new QAction(tr("Leave Full Screen"), this);
    leaveFullScreenAction_->setShortcut(Qt::Key_Escape);
    connect(leaveFullScreenAction_, &QAction::triggered, this, [this] { SetFullScreen(false); });
    addAction(leaveFullScreenAction_);

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About %1").arg(kPlayerTitle), this, &PlayerWindow::ShowAbout);

    // The keys work while the menu bar is hidden (in full screen) too.
    for (QAction* menu : menuBar()->actions()) addActions(menu->menu()->actions());
}

bool PlayerWindow::Open(const std::string& path) {
    std::shared_ptr<const animation::AniFile> opened;
    animation::FrameBytes first;
    try {
        opened = std::make_shared<const animation::AniFile>(path);
        animation::CheckHasFrames(*opened);
        opened->ReadFrame(0, first);
    } catch (const animation::AnimationError& error) {
        ShowMessage(ErrorText(error));
        return false;
    }
    Pause();
    animation_ = std::move(opened);
    position_ = 0;
    view_->ShowFrame(first);
    const std::size_t slash = path.rfind('/');
    setWindowTitle(
        platform::widgets::ShownName(slash == std::string::npos ? path : path.substr(slash + 1)) +
        QStringLiteral(" \u2014 ") + kPlayerTitle);
    if (animation_->PartialBytes() > 0) {
        partialNotice_->setText(
            tr("The last frame is partial: the file ends %1 bytes into it (of %2), as when a "
               "conversion stopped on an error. Only the %3 whole frames are shown.")
                .arg(animation_->PartialBytes())
                .arg(tessaro::kFrameSize)
                .arg(animation_->FrameCount()));
        partialNotice_->show();
    } else {
        partialNotice_->hide();
    }
    AddRecent(platform::widgets::CleanAbsolute(path));
    // An export dialog not yet started was for the animation shown before; a
    // running export goes on.
    if (exportDialog_ && !exportDialog_->Running()) exportDialog_->close();
    // The label as wide as its text at the last frame, so that the transport
    // keeps its place while the frame number grows.
    frameLabel_->setMinimumWidth(frameLabel_->fontMetrics().horizontalAdvance(
        FrameText(animation_->FrameCount() - 1, animation_->FrameCount())));
    UpdateControls();
    return true;
}

int PlayerWindow::Fps() const {
    return speed_->value();
}

bool PlayerWindow::Loop() const {
    return loop_->isChecked();
}

void PlayerWindow::Play() {
    if (!animation_ || Playing()) return;
    // Play at the last frame without looping starts again at the first.
    if (!Loop() && position_ >= animation_->FrameCount() - 1) {
        if (!ShowFrame(0)) return;
    }
    Restart();
    UpdateControls();
}

void PlayerWindow::Pause() {
    if (!Playing()) return;
    clock_->CancelWake();
    schedule_.reset();
    UpdateControls();
}

void PlayerWindow::TogglePlay() {
    if (Playing()) {
        Pause();
    } else {
        Play();
    }
}

void PlayerWindow::Seek(std::int64_t frame) {
    if (!animation_) return;
    frame = std::clamp<std::int64_t>(frame, 0, animation_->FrameCount() - 1);
    if (frame != position_ && !ShowFrame(frame)) return;
    if (Playing()) Restart();
    UpdateControls();
}

void PlayerWindow::Restart() {
    schedule_.emplace(clock_->Now(), Fps());
    startFrame_ = position_;
    step_ = 0;
    ScheduleNext();
}

void PlayerWindow::ScheduleNext() {
    clock_->WakeAt(schedule_->TimeOf(step_ + 1), [this] { Tick(); });
}

void PlayerWindow::Tick() {
    if (!schedule_ || !animation_) return;
    const std::int64_t count = animation_->FrameCount();
    // The frame due now: frames whose time has passed while the window was busy
    // are skipped, so the picture keeps to the clock.
    step_ = std::max(step_, schedule_->StepsAt(clock_->Now()));
    std::int64_t frame = startFrame_ + step_;
    const bool atEnd = !Loop() && frame >= count - 1;
    frame = atEnd ? count - 1 : frame % count;
    if (frame != position_ && !ShowFrame(frame)) return;
    if (atEnd) {
        Pause();
    } else {
        ScheduleNext();
    }
    UpdateControls();
}

bool PlayerWindow::ShowFrame(std::int64_t frame) {
    animation::FrameBytes bytes;
    try {
        animation_->ReadFrame(frame, bytes);
    } catch (const animation::AnimationError& error) {
        Pause();
        ShowMessage(ErrorText(error));
        return false;
    }
    position_ = frame;
    view_->ShowFrame(bytes);
    return true;
}

void PlayerWindow::UpdateControls() {
    const std::int64_t count = animation_ ? animation_->FrameCount() : 0;
    {
        const QSignalBlocker blocker(slider_);
        slider_->setRange(0, static_cast<int>(std::max<std::int64_t>(count - 1, 0)));
        slider_->setValue(static_cast<int>(position_));
    }
    slider_->setEnabled(count > 0);
    playButton_->setEnabled(count > 0);
    playAction_->setEnabled(count > 0);
    exportAction_->setEnabled(count > 0);
    playButton_->setText(Playing() ? tr("Pause") : tr("Play"));
    playAction_->setText(Playing() ? tr("&Pause") : tr("&Play"));
    frameLabel_->setText(count > 0 ? FrameText(position_, count) : tr("No animation"));
    // In full screen the zoom is the screen's.
    const bool windowed = !isFullScreen();
    zoomInAction_->setEnabled(windowed && view_->Zoom() < MaxZoom());
    zoomOutAction_->setEnabled(windowed && view_->Zoom() > 1);
    actualSizeAction_->setEnabled(windowed);
    fullScreenAction_->setChecked(!windowed);
    leaveFullScreenAction_->setEnabled(!windowed);
}

void PlayerWindow::SetZoom(int zoom) {
    if (isFullScreen()) return;
    view_->SetZoom(std::clamp(zoom, 1, MaxZoom()));
    // The layouts take the view's new size now, not at their next event, so
    // that the window is fitted to it and the size hints that MaxZoom reads
    // are the new zoom's.
    centralWidget()->layout()->activate();
    layout()->activate();
    if (!isMaximized() && !isFullScreen()) adjustSize();
    if (zoomInAction_ != nullptr) UpdateControls();
}

int PlayerWindow::MaxZoom() const {
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QApplication::primaryScreen();
    if (screen == nullptr) return 1;
    // The room the screen leaves for the view: its free area less what the
    // window puts around the view, the menus, transport and notice above and
    // below it and the margins beside it. (Its width is not the window's less
    // the view's: at a small zoom the transport is the wider of the two.)
    const QSize room = screen->availableSize() * screen->devicePixelRatio();
    const QMargins margins = centralWidget()->layout()->contentsMargins();
    const QSize chrome =
        QSize(margins.left() + margins.right(), sizeHint().height() - view_->sizeHint().height()) *
        devicePixelRatioF();
    const QSize one = ScreenView::ScreenSize(1);
    const int byWidth = (room.width() - chrome.width()) / one.width();
    const int byHeight = (room.height() - chrome.height()) / one.height();
    return std::max(1, std::min(byWidth, byHeight));
}

void PlayerWindow::SetFullScreen(bool fullScreen) {
    if (fullScreen == isFullScreen()) return;
    // The window manager makes the change; LayOut follows the state it gives.
    if (fullScreen)
        showFullScreen();
    else
        showNormal();
}

void PlayerWindow::LayOut() {
    const bool fullScreen = isFullScreen();
    if (fullScreen != fullScreenLayout_) {
        fullScreenLayout_ = fullScreen;
        controls_->setVisible(!fullScreen);
        menuBar()->setVisible(!fullScreen);
        // The status bar, once an export has put one there.
        if (auto* status = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
            status->setVisible(!fullScreen);
        view_->SetBorderToEdges(fullScreen);
        if (fullScreen) {
            windowedZoom_ = view_->Zoom();
            centralWidget()->layout()->setContentsMargins(0, 0, 0, 0);
            view_->setFocus();
        } else {
            centralWidget()->layout()->unsetContentsMargins();
            SetZoom(windowedZoom_);
        }
        UpdateControls();
    }
    if (!fullScreen) return;
    // The largest zoom the window holds as the window manager has sized it.
    // (Only the size it has: a window that grows itself on the way into full
    // screen is taken out of it again by some window managers.)
    const QSize room = centralWidget()->size() * devicePixelRatioF();
    const QSize one = ScreenView::ScreenSize(1);
    view_->SetZoom(std::max(1, std::min(room.width() / one.width(), room.height() / one.height())));
}

void PlayerWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) LayOut();
}

void PlayerWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (fullScreenLayout_) LayOut();
}

void PlayerWindow::ShowOpenDialog() {
    using platform::widgets::FileChooser;
    auto* dialog = new FileChooser(FileChooser::Mode::kOpen, this);
    dialog->setWindowTitle(tr("Open animation"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetFilter(kAnimationFilter);
    // The folder of the animation shown, else the one the player started in.
    dialog->SetFolder(animation_ ? platform::widgets::ParentFolder(
                                       platform::widgets::CleanAbsolute(animation_->Path()))
                                 : platform::widgets::CurrentFolder());
    connect(dialog, &QDialog::accepted, this, [this, dialog] { Open(dialog->ChosenPath()); });
    dialog->open();
}

void PlayerWindow::FillRecentMenu() {
    recentMenu_->clear();
    const std::vector<std::string> paths = ReadRecent();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const QString shown = platform::widgets::ShownName(paths[i]);
        const QString text =
            recentMenu_->fontMetrics().elidedText(shown, Qt::ElideMiddle, kRecentTextWidth);
        // 1 to 9, then 10 with its 0, as the keys that choose them.
        const QString number = i + 1 < 10 ? QString("&%1").arg(i + 1)
                                          : QString("%1&%2").arg((i + 1) / 10).arg((i + 1) % 10);
        QAction* action = recentMenu_->addAction(number + ' ' + QString(text).replace('&', "&&"),
                                                 this, [this, path = paths[i]] { Open(path); });
        action->setToolTip(shown);
    }
    if (paths.empty()) {
        recentMenu_->addAction(tr("No recent files"))->setEnabled(false);
        return;
    }
    recentMenu_->addSeparator();
    recentMenu_->addAction(tr("&Clear Menu"), this, [] { WriteRecent({}); });
}

void PlayerWindow::ShowExportDialog() {
    if (!animation_) return;
    // One export at a time: a dialog already open comes to the front. The
    // window goes on playing beside it, also while it exports.
    if (exportDialog_) {
        exportDialog_->raise();
        exportDialog_->activateWindow();
        return;
    }
    exportDialog_ = new ExportDialog(animation_, Fps(), position_, this);
    exportDialog_->setAttribute(Qt::WA_DeleteOnClose);
    connect(exportDialog_, &ExportDialog::Exported, this,
            [this](const QString& message) { statusBar()->showMessage(message); });
    exportDialog_->show();
}

void PlayerWindow::ShowAbout() {
    auto* box = new QMessageBox(
        QMessageBox::NoIcon, tr("About %1").arg(kPlayerTitle),
        tr("%1 %2\n\nPlays C64 animation files (.ani) as the C64 screen shows them, and "
           "exports them.\n\nQt %3")
            .arg(kPlayerTitle, QStringLiteral(C64ANIM_VERSION), qVersion()),
        QMessageBox::Ok, this);
    box->setObjectName("about");
    box->setIconPixmap(windowIcon().pixmap(32, 32));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ShowWarning(QWidget& parent, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, kPlayerTitle, text, QMessageBox::Ok, &parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void PlayerWindow::ShowMessage(const QString& text) {
    ShowWarning(*this, text);
}

void PlayerWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).empty()) event->acceptProposedAction();
}

void PlayerWindow::dropEvent(QDropEvent* event) {
    const std::string path = DroppedFile(event->mimeData());
    if (path.empty()) return;
    event->acceptProposedAction();
    Open(path);
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
    Pause();
    // A running export stops; its file is ended with the frames written.
    delete exportDialog_;
    exportDialog_ = nullptr;
    QMainWindow::closeEvent(event);
}

}  // namespace player
