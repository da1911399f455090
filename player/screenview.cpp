#include "player/screenview.h"

#include <QPainter>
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
    painter.fillRect(rect(), palette().window());
    const qreal ratio = devicePixelRatioF();
    const QSizeF screen = QSizeF(ScreenSize(zoom_)) / ratio;
    const QPointF corner((width() - screen.width()) / 2, (height() - screen.height()) / 2);
    painter.fillRect(QRectF(corner, screen), PaletteColour(kBorderColour));
    // Whole device pixels, so that every cell keeps its exact size.
    const QPointF at(std::floor((corner.x() + kBorderWidth * zoom_ / ratio) * ratio) / ratio,
                     std::floor((corner.y() + kBorderHeight * zoom_ / ratio) * ratio) / ratio);
    painter.drawImage(at, picture_);
}

}  // namespace player
