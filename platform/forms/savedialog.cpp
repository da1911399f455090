#include "platform/forms/savedialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace platform::forms {

namespace {

SaveDialog::Responder& TheResponder() {
    static SaveDialog::Responder responder;
    return responder;
}

// "C64 Animation|*.ani|All files|*.*" as Qt's name filters. "*.*" stands for
// every name, with or without a dot.
QStringList NameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(u';', u' ');
        if (masks == u"*.*") masks = QStringLiteral("*");
        filters.push_back(parts[i] + QStringLiteral(" (") + masks + u')');
    }
    return filters;
}

}  // namespace

void SaveDialog::SetResponder(Responder responder) {
    TheResponder() = std::move(responder);
}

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
    dialog.setNameFilters(NameFilters(filter_));
    dialog.setDirectory(QFile::decodeName(StartDirectory().c_str()));
    if (!overwritePrompt_) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!fileName_.empty())
        dialog.selectFile(QFileInfo(QFile::decodeName(fileName_.c_str())).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

bool SaveDialog::Execute() {
    const std::optional<std::string> typed = TheResponder() ? TheResponder()(*this) : AskPerson();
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
