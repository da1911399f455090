#include "tests/support/modaldriver.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "platform/widgets/modal.h"

namespace testing_support {

QApplication& TestApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    // Left to the end of the program: a QApplication must not be destroyed
    // during static destruction.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

void Key(QWidget& window, int key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

QLineEdit* NameField(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>("fileNameEdit");
}

void TypeName(QFileDialog& dialog, const QString& text) {
    QLineEdit* name = NameField(dialog);
    if (name == nullptr) return;
    // The text and the signal of an edit by the user: the dialog follows what
    // is typed, and a file it offered stays chosen until typing replaces it.
    // (Typed keys would open the completion popup, which this platform
    // cannot give the keyboard to.)
    // The person's keys go to the name field of the active dialog.
    dialog.activateWindow();
    // The field has the focus only in the active window, and only then does
    // the dialog drop the file it offered for what is typed. A dialog that
    // does not become active is left open: it is cancelled, and the test sees
    // nothing chosen.
    if (!QTest::qWaitForWindowActive(&dialog)) return;
    name->setFocus(Qt::OtherFocusReason);
    name->setText(text);
    emit name->textEdited(text);
    QTest::keyClick(name, Qt::Key_Return);
}

ModalDriver::ModalDriver() {
    TestApp();
    platform::widgets::SetModalHook([this](QWidget& modal) { Answer(modal); });
}

ModalDriver::~ModalDriver() {
    platform::widgets::SetModalHook({});
}

void ModalDriver::Answer(QWidget& modal) {
    if (auto* box = qobject_cast<QMessageBox*>(&modal)) {
        boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->width(),
                         probeAtBox ? probeAtBox() : false});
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
