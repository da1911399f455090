#include "gui/widgets/modal.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPoint>

namespace platform::widgets {

namespace {

ModalHook& Hook() {
    static ModalHook hook;
    return hook;
}

}  // namespace

void SetModalHook(ModalHook hook) {
    Hook() = std::move(hook);
}

int RunModal(QDialog& dialog) {
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!Hook()) return dialog.exec();
    // A copy, so that a hook that replaces itself stays alive while it runs.
    const ModalHook hook = Hook();
    dialog.show();
    hook(dialog);
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
}

QAction* RunPopupMenu(QMenu& menu, const QPoint& globalPos) {
    if (!Hook()) return menu.exec(globalPos);
    QAction* chosen = nullptr;
    QObject::connect(&menu, &QMenu::triggered, &menu,
                     [&chosen](QAction* action) { chosen = action; });
    const ModalHook hook = Hook();
    menu.popup(globalPos);
    hook(menu);
    menu.close();
    return chosen;
}

}  // namespace platform::widgets
