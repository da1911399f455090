#include "gui/widgets/captionfit.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <cmath>

namespace platform::widgets {

namespace {

// Title bars draw their text bold and often larger than a window's own text.
constexpr double kTitleScale = 1.25;
// The window icon on the left and up to three buttons on the right of the
// caption, with the margins between them.
constexpr int kTitleBarRoom = 160;
// What the box leaves free of the screen's width, for the window frame.
constexpr int kScreenMargin = 40;

}  // namespace

int CaptionWidth(const QString& caption, const QFont& font) {
    QFont title = font;
    title.setBold(true);
    if (title.pixelSize() > 0)
        title.setPixelSize(static_cast<int>(std::ceil(title.pixelSize() * kTitleScale)));
    else
        title.setPointSizeF(title.pointSizeF() * kTitleScale);
    return QFontMetrics(title).horizontalAdvance(caption) + kTitleBarRoom;
}

void FitCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    int width = CaptionWidth(box.windowTitle(), box.font());
    if (const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width() - kScreenMargin);
    const QMargins margins = grid->contentsMargins();
    const int inside = width - margins.left() - margins.right();
    if (inside <= 0) return;
    // An empty row as wide as the caption needs: the box sizes itself to its
    // layout's minimum width, which then holds the caption.
    grid->addItem(new QSpacerItem(inside, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace platform::widgets
