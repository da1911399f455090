#include "platform/dialogs/filedialog.h"

#include <QFileDialog>

#include "platform/dialogs/dialog.h"
#include "platform/dialogs/modal.h"

namespace platform::dialogs {

QStringList NameFiltersOf(std::string_view filter) {
    QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size()))
                            .split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i];
        if (description.isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses at the end of the text.
        const QString suffix = QStringLiteral("(") + patterns + QStringLiteral(")");
        filters << (description.endsWith(suffix) ? description
                                                 : description + QLatin1Char(' ') + suffix);
    }
    return filters;
}

FileDialog::FileDialog(bool openFileDialog, const QString& defaultExt, const QString& fileName,
                       unsigned options, std::string_view filter, QWidget* parent)
    : open_(openFileDialog),
      defaultExt_(defaultExt),
      fileName_(fileName),
      options_(options),
      nameFilters_(NameFiltersOf(filter)),
      parent_(parent) {}

int FileDialog::DoModal() {
    // Qt's own dialog on every desktop, so that the default extension and the
    // missing-file rule hold the same everywhere.
    QFileDialog dialog(parent_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, open_ || !(options_ & kOfnOverwritePrompt));
    dialog.setDefaultSuffix(defaultExt_);
    dialog.setNameFilters(nameFilters_);
    if (!fileName_.isEmpty()) dialog.selectFile(fileName_);
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    path_ = dialog.selectedFiles().constFirst();
    return IDOK;
}

}  // namespace platform::dialogs
