#include "player/screenview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "animation/framerenderer.h"

namespace player {

namespace {

QColor PaletteColour(int index) {
    const auto rgb = animation::PaletteRgb(static_cast<tessaro::C64Index>(index));
    return QColor(rgb[0], rgb[1], rgb[2]);
}

}  // namespace

ScreenView::ScreenView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Render();
}

void ScreenView::ShowFrame(const animation::FrameBytes& frame) {
    frame_ = frame;
    hasFrame_ = true;
    Render();
}

void ScreenView::Clear() {
    hasFrame_ = false;
    Render();
}

void ScreenView::SetZoom(int zoom) {
    zoom_ = std::max(zoom, 1);
    Render();
    updateGeometry();
}

void ScreenView::SetBorderToEdges(bool toEdges) {
    borderToEdges_ = toEdges;
    update();
}

QSize ScreenView::ScreenSize(int zoom) {
    return QSize((animation::kScreenWidth + 2 * kBorderWidth) * zoom,
                 (animation::kScreenHeight + 2 * kBorderHeight) * zoom);
}

QSize ScreenView::sizeHint() const {
    return ScreenSize(zoom_) / devicePixelRatioF();
}

QSize ScreenView::minimumSizeHint() const {
    return sizeHint();
}

void ScreenView::Render() {
    picture_ = QImage(animation::kScreenWidth * zoom_, animation::kScreenHeight * zoom_,
                      QImage::Format_RGB888);
    if (hasFrame_) {
        animation::RenderRgb(frame_, zoom_, picture_.bits(),
                             static_cast<std::size_t>(picture_.bytesPerLine()));
    } else {
        picture_.fill(Qt::black);
    }
    // One picture pixel to one device pixel.
    picture_.setDevicePixelRatio(devicePixelRatioF());
    update();
}

void ScreenView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const QSizeF screen = QSizeF(ScreenSize(zoom_)) / ratio;
    const QPointF corner((width() - screen.width()) / 2, (height() - screen.height()) / 2);
    if (!borderToEdges_) painter.fillRect(rect(), palette().window());
    painter.fillRect(borderToEdges_ ? QRectF(rect()) : QRectF(corner, screen),
                     PaletteColour(kBorderColour));
    // Whole device pixels, so that every cell keeps its exact size.
    const QPointF at(std::floor((corner.x() + kBorderWidth * zoom_ / ratio) * ratio) / ratio,
                     std::floor((corner.y() + kBorderHeight * zoom_ / ratio) * ratio) / ratio);
    painter.drawImage(at, picture_);
}

void ScreenView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    emit DoubleClicked();
}

void ScreenView::wheelEvent(QWheelEvent* event) {
    // A wheel of notches turns by whole steps; a touchpad or a smooth wheel by
    // parts of one, which add up to a step.
    wheelDelta_ += event->angleDelta().y();
    const int steps = wheelDelta_ / QWheelEvent::DefaultDeltasPerStep;
    wheelDelta_ -= steps * QWheelEvent::DefaultDeltasPerStep;
    event->accept();
    if (steps != 0) emit WheelTurned(steps);
}

}  // namespace player
