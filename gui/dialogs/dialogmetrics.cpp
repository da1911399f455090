#include "gui/dialogs/dialogmetrics.h"

#include <QFontMetrics>
#include <QPixmap>

namespace platform::dialogs {

int GetSystemMetrics(SystemMetric metric) {
    switch (metric) {
        case SystemMetric::IconWidth:
        case SystemMetric::IconHeight:
            return kIconSize;
    }
    return 0;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    // Rounded to the nearest pixel, as the window system's own conversion does.
    const auto horizontal = [&](int du) { return (du * units.x + 2) / 4; };
    const auto vertical = [&](int du) { return (du * units.y + 4) / 8; };
    return {horizontal(x), vertical(y), horizontal(cx), vertical(cy)};
}

QFont DialogFont(const DialogTemplate& dialog) {
    QFont font(QString::fromStdString(dialog.fontName));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialog.pointSize);
    return font;
}

QIcon LoadIcon(const ResourceScript& resources, int id) {
    QIcon icon;
    if (const IconResource* resource = resources.FindIcon(id)) {
        if (resource->large) icon.addPixmap(QPixmap(resource->large));
        if (resource->small) icon.addPixmap(QPixmap(resource->small));
    }
    return icon;
}

}  // namespace platform::dialogs
