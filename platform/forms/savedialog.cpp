#include "platform/forms/savedialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/widgets/modal.h"
#include "platform/widgets/namefilters.h"

namespace platform::forms {

std::string SaveDialog::StartDirectory() const {
    const QString offered = QFile::decodeName(fileName_.c_str());
    if (!offered.isEmpty())
        return QFile::encodeName(QFileInfo(offered).absolutePath()).toStdString();
    const QString initial = QFile::decodeName(initialDir_.c_str());
    return QFile::encodeName(QDir(initial.isEmpty() ? QStringLiteral(".") : initial).absolutePath())
        .toStdString();
}

std::optional<std::string> SaveDialog::AskPerson() const {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(widgets::NameFilters(filter_));
    dialog.setDirectory(QFile::decodeName(StartDirectory().c_str()));
    if (!overwritePrompt_) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!fileName_.empty())
        dialog.selectFile(QFileInfo(QFile::decodeName(fileName_.c_str())).fileName());
    if (widgets::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

bool SaveDialog::Execute() {
    const std::optional<std::string> typed = AskPerson();
    if (!typed || typed->empty()) return false;
    QFileInfo chosen(QDir(QFile::decodeName(StartDirectory().c_str())),
                     QFile::decodeName(typed->c_str()));
    QString path = chosen.absoluteFilePath();
    // A name without an extension gets the default one.
    if (!defaultExt_.empty() && !chosen.fileName().contains(u'.'))
        path += u'.' + QString::fromStdString(defaultExt_);
    fileName_ = QFile::encodeName(path).toStdString();
    return true;
}

}  // namespace platform::forms
