#pragma once
// Running modal windows: in both programs every dialog, file dialog, message
// box and popup menu goes through here.
//
// A program runs each one in a nested event loop until it ends. A test installs
// a hook instead: the window is shown, the hook is called with it and answers it
// the way a user would (keys, clicks); nothing blocks. A window that the hook
// leaves open is cancelled.
#include <functional>

class QDialog;
class QMenu;
class QAction;
class QPoint;
class QWidget;

namespace platform::widgets {

using ModalHook = std::function<void(QWidget& modal)>;

// Installs `hook` for every modal window shown from now on; an empty hook goes
// back to nested event loops.
void SetModalHook(ModalHook hook);

// Shows `dialog` application-modal and returns its result code.
int RunModal(QDialog& dialog);

// Pops `menu` up at `globalPos` and returns the chosen action, or null.
QAction* RunPopupMenu(QMenu& menu, const QPoint& globalPos);

}  // namespace platform::widgets
