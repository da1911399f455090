#pragma once
// Message boxes as wide as their caption needs. Qt sizes a box by its text
// and buttons only, so the window manager cuts a longer caption ("Anim co…
// rter V0.1"). The window manager's title font is not known here: the caption
// is measured in the box's font, bold and a quarter larger, as title bars
// commonly draw it, with room for the window icon and three title buttons.
#include <QString>

class QFont;
class QMessageBox;

namespace platform::widgets {

// The client width a window needs for its title bar to show `caption` whole.
int CaptionWidth(const QString& caption, const QFont& font);

// Makes `box` at least CaptionWidth of its caption wide, within the screen.
// Call it once the box has its icon, text and buttons: setting those builds
// the box's layout anew.
void FitCaption(QMessageBox& box);

}  // namespace platform::widgets
