#include "gui/dialogs/systemmenu.h"

namespace platform::dialogs {

void SystemMenu::AppendMenu(unsigned flags, unsigned id, const QString& text) {
    items_.push_back({(flags & kSeparator) != 0, id, text});
}

}  // namespace platform::dialogs
