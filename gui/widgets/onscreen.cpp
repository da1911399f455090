#include "gui/widgets/onscreen.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace platform::widgets {

namespace {

// A title bar and thin borders, as common window managers draw them: the
// frame expected of a window when no window is framed yet.
constexpr QMargins kTypicalFrame(4, 30, 4, 4);

// The frame the window manager has put around `window`; none before.
QMargins FrameOf(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

// The frame `window` has, or is expected to have before it is framed: that of
// another window already framed, else a typical one.
QMargins ExpectedFrame(const QWidget& window) {
    if (const QMargins own = FrameOf(window); !own.isNull()) return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == &window || !other->isVisible()) continue;
        if (const QMargins frame = FrameOf(*other); !frame.isNull()) return frame;
    }
    return kTypicalFrame;
}

// Where a frame goes: its top-left corner, or its centre, at a point.
struct Wanted {
    QPoint at;
    bool centred = false;

    QRect Of(QSize frame) const {
        QRect placed(at, frame);
        if (centred) placed.moveCenter(at);
        return placed;
    }
};

// Moves `window` to where `wanted` puts it with a frame of `frame`, kept
// inside the free area of `screen`.
void Place(QWidget& window, const Wanted& wanted, const QMargins& frame, const QScreen& screen) {
    const QRect placed = wanted.Of(window.size().grownBy(frame));
    const QPoint at = KeptInside(placed.topLeft(), placed.size(), screen.availableGeometry());
    if (!window.isVisible() || at != window.frameGeometry().topLeft()) window.move(at);
}

// Watches a window placed before it was shown until it has its frame, then
// places it once more by that frame, and ends.
class Placer : public QObject {
  public:
    Placer(QWidget& window, const Wanted& wanted, QScreen& screen)
        : QObject(&window), window_(window), wanted_(wanted), screen_(&screen) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched != &window_ || !window_.isVisible() ||
            (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize))
            return false;
        const QMargins frame = FrameOf(window_);
        if (frame.isNull()) return false;
        window_.removeEventFilter(this);
        deleteLater();
        if (screen_ != nullptr) Place(window_, wanted_, frame, *screen_);
        return false;
    }

  private:
    QWidget& window_;
    const Wanted wanted_;
    const QPointer<QScreen> screen_;
};

// Places `window` by `wanted` on `screen` (else the primary one) now, by the
// frame it is expected to have, and again once it has its own.
void StartPlacing(QWidget& window, const Wanted& wanted, QScreen* screen) {
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.move(wanted.Of(window.size()).topLeft());
        return;
    }
    Place(window, wanted, ExpectedFrame(window), *screen);
    new Placer(window, wanted, *screen);
}

}  // namespace

QPoint KeptInside(QPoint wanted, QSize frame, const QRect& area) {
    const auto keep = [](int at, int length, int low, int room) {
        return std::max(low, std::min(at, low + room - length));
    };
    return {keep(wanted.x(), frame.width(), area.left(), area.width()),
            keep(wanted.y(), frame.height(), area.top(), area.height())};
}

void PlaceOnScreen(QWidget& window, QPoint wanted, QScreen* screen) {
    StartPlacing(window, {wanted, false}, screen ? screen : QGuiApplication::screenAt(wanted));
}

void CentreOnScreen(QWidget& window, QPoint centre, QScreen* screen) {
    StartPlacing(window, {centre, true}, screen ? screen : QGuiApplication::screenAt(centre));
}

}  // namespace platform::widgets
