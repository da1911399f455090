#include "gui/dialogs/paintdc.h"

#include <QPainter>

#include "gui/dialogs/dialog.h"
#include "gui/dialogs/dialogmetrics.h"

namespace platform::dialogs {

PaintDC::PaintDC(Dialog& dialog) : painter_(std::make_unique<QPainter>(dialog.Widget())) {}

PaintDC::~PaintDC() = default;

void PaintDC::DrawIcon(int x, int y, const QIcon& icon) {
    painter_->drawPixmap(x, y, icon.pixmap(kIconSize, kIconSize));
}

}  // namespace platform::dialogs
