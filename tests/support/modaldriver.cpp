#include "tests/support/modaldriver.h"

#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "platform/dialogs/modal.h"

namespace testing_support {

QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void Key(QWidget& window, int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

ModalDriver::ModalDriver() {
    TestApp();
    platform::dialogs::SetModalHook([this](QWidget& modal) { Answer(modal); });
}

ModalDriver::~ModalDriver() {
    platform::dialogs::SetModalHook({});
}

void ModalDriver::Answer(QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        boxes.push_back(
            {box->windowTitle(), box->text(), box->icon(), probeAtBox ? probeAtBox() : false});
        box->button(QMessageBox::Ok)->click();
        return;
    }
    if (auto* fileDialog = qobject_cast<QFileDialog*>(&modal)) {
        if (fileDialog_) {
            fileDialog_(*fileDialog);
            return;
        }
    } else if (auto* menu = qobject_cast<QMenu*>(&modal)) {
        if (menu_) {
            menu_(*menu);
            return;
        }
    } else if (platform::dialogs::Dialog* dialog = platform::dialogs::Dialog::FromWidget(&modal)) {
        dialogsShown.push_back(dialog->TemplateId());
        const auto it = dialogs_.find(dialog->TemplateId());
        if (it != dialogs_.end()) {
            // A copy: the handler may register handlers itself.
            const DialogHandler handler = it->second;
            handler(*dialog, modal);
            return;
        }
    }
    ++unanswered;
}

}  // namespace testing_support
