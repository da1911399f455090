#include "gui/forms/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <algorithm>

#include "gui/forms/application.h"

namespace platform::forms {

void Component::Fire(const NotifyEvent& event) {
    if (!event) return;
    if (Application* app = Application::Instance()) {
        app->Guard([&] { event(this); });
        return;
    }
    // Without an application object there is no error box to show: the
    // exception is dropped rather than thrown into Qt.
    try {
        event(this);
    } catch (...) {
    }
}

Button::Button(std::string name, QWidget* parent)
    : QPushButton(parent), Component(std::move(name)) {
    connect(this, &QPushButton::clicked, this, [this] { Fire(OnClick); });
}

Edit::Edit(std::string name, QWidget* parent) : QLineEdit(parent), Component(std::move(name)) {
    setReadOnly(true);
}

ProgressBar::ProgressBar(std::string name, QWidget* parent)
    : QProgressBar(parent), Component(std::move(name)) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    // Every pixel is painted here: the form's background need not be painted
    // below first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressBar::SetPosition(int position) {
    setValue(std::clamp(position, minimum(), maximum()));
}

void ProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const QRect all = rect();
    // The frame: shadow at the top and left, light at the bottom and right.
    painter.fillRect(all, colours.color(QPalette::Light));
    painter.fillRect(all.adjusted(0, 0, -1, -1), colours.color(QPalette::Dark));
    const QRect inside = all.adjusted(1, 1, -1, -1);
    painter.fillRect(inside, colours.color(QPalette::Button));
    const qint64 range = qint64(maximum()) - minimum();
    if (range <= 0 || inside.isEmpty()) return;
    const qint64 reached = qint64(value()) - minimum();
    const int filled = static_cast<int>(reached * inside.width() / range);
    if (filled > 0)
        painter.fillRect(inside.x(), inside.y(), filled, inside.height(),
                         colours.color(QPalette::Highlight));
}

Shape::Shape(std::string name, QWidget* parent) : QWidget(parent), Component(std::move(name)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(Qt::black, 0));  // cosmetic pen: one pixel
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

// Keeps a left click in the trough a step, whatever the desktop's style
// would do (some jump to the clicked place).
class SteppingScrollStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The same mouse event with the middle button read as the left one. Qt's
// scroll bar lets the middle button jump to the clicked place, or ignores it.
QMouseEvent MiddleAsLeft(const QMouseEvent& event) {
    const Qt::MouseButton button =
        event.button() == Qt::MiddleButton ? Qt::LeftButton : event.button();
    Qt::MouseButtons buttons = event.buttons();
    if (buttons & Qt::MiddleButton) buttons = (buttons & ~Qt::MiddleButton) | Qt::LeftButton;
    return QMouseEvent(event.type(), event.position(), event.scenePosition(),
                       event.globalPosition(), button, buttons, event.modifiers(),
                       event.pointingDevice());
}

}  // namespace

ScrollBar::ScrollBar(std::string name, Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent),
      Component(std::move(name)),
      style_(std::make_unique<SteppingScrollStyle>()) {
    setStyle(style_.get());
    setSingleStep(1);
    setPageStep(1);
    setTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QScrollBar::valueChanged, this, [this] { Fire(OnChange); });
}

ScrollBar::~ScrollBar() {
    setStyle(nullptr);
}

void ScrollBar::mousePressEvent(QMouseEvent* event) {
    QMouseEvent left = MiddleAsLeft(*event);
    QScrollBar::mousePressEvent(&left);
    event->setAccepted(left.isAccepted());
}

void ScrollBar::mouseMoveEvent(QMouseEvent* event) {
    QMouseEvent left = MiddleAsLeft(*event);
    QScrollBar::mouseMoveEvent(&left);
    event->setAccepted(left.isAccepted());
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    QMouseEvent left = MiddleAsLeft(*event);
    QScrollBar::mouseReleaseEvent(&left);
    event->setAccepted(left.isAccepted());
}

void ScrollBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_PageUp:
            setValue(value() - 1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            setValue(value() + 1);
            break;
        case Qt::Key_Home:
            setValue(minimum());
            break;
        case Qt::Key_End:
            setValue(maximum());
            break;
        default:
            QScrollBar::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace platform::forms
