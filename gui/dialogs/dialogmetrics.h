#pragma once
// The measures and resources of template dialogs: icon sizes, dialog units in
// pixels for a font, the template's font and its icons.
#include <QFont>
#include <QIcon>
#include <QRect>

#include "gui/dialogs/dialogtemplate.h"

namespace platform::dialogs {

// The size of the big window icon, and of icon controls.
inline constexpr int kIconSize = 32;
// The size of the small window icon.
inline constexpr int kSmallIconSize = 16;

enum class SystemMetric { IconWidth, IconHeight };
int GetSystemMetrics(SystemMetric metric);  // 32 for the icon size

// The pixel metrics of a dialog font.
struct DialogBaseUnits {
    int x;  // average width of the letters A-Z and a-z, rounded
    int y;  // font height
};
DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy);

// The font of a template: the named face when this system has it, else the
// closest sans serif, at the template's point size.
QFont DialogFont(const DialogTemplate& dialog);

// An icon of the resource script with its 32 x 32 and 16 x 16 images.
QIcon LoadIcon(const ResourceScript& resources, int id);

}  // namespace platform::dialogs
