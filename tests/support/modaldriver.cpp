#include "tests/support/modaldriver.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "gui/widgets/modal.h"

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

void TypeName(platform::widgets::FileChooser& dialog, const QString& text) {
    QLineEdit* name = dialog.NameField();
    name->setFocus(Qt::OtherFocusReason);
    name->setText(text);
    QTest::keyClick(name, Qt::Key_Return);
}

std::vector<QString> ShownNames(const platform::widgets::FileChooser& dialog) {
    std::vector<QString> names;
    for (int row = 0; row < dialog.List()->count(); ++row)
        names.push_back(dialog.List()->item(row)->text());
    return names;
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
        if (answerBox)
            answerBox(*box);
        else
            box->button(QMessageBox::Ok)->click();
        return;
    }
    if (auto* fileDialog = dynamic_cast<platform::widgets::FileChooser*>(&modal)) {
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
