#include "platform/dialogs/filedialog.h"

#include <QFileDialog>

#include "platform/dialogs/dialog.h"
#include "platform/widgets/modal.h"
#include "platform/widgets/namefilters.h"

namespace platform::dialogs {

FileDialog::FileDialog(bool openFileDialog, const QString& defaultExt, const QString& fileName,
                       unsigned options, std::string_view filter, QWidget* parent)
    : open_(openFileDialog),
      defaultExt_(defaultExt),
      fileName_(fileName),
      options_(options),
      nameFilters_(widgets::NameFilters(filter)),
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
    if (widgets::RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    path_ = dialog.selectedFiles().constFirst();
    return IDOK;
}

}  // namespace platform::dialogs
