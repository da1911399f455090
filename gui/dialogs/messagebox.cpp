#include "gui/dialogs/messagebox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "gui/dialogs/dialog.h"
#include "gui/widgets/captionfit.h"
#include "gui/widgets/modal.h"

namespace platform::dialogs {

QString MessageBoxCaption() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

int MessageBox(const QString& text, unsigned type) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (type & kMbIconStop) {
        icon = QMessageBox::Critical;
    } else if (type & kMbIconExclamation) {
        icon = QMessageBox::Warning;
    }
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr && Dialog::ActiveDialog() != nullptr) {
        owner = Dialog::ActiveDialog()->Widget();
    }
    QMessageBox box(icon, MessageBoxCaption(), text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    widgets::FitCaption(box);
    widgets::RunModal(box);
    return IDOK;
}

}  // namespace platform::dialogs
