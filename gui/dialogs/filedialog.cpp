#include "gui/dialogs/filedialog.h"

#include "gui/dialogs/dialog.h"
#include "gui/widgets/filechooser.h"
#include "gui/widgets/filenames.h"
#include "gui/widgets/modal.h"

namespace platform::dialogs {

FileDialog::FileDialog(bool openFileDialog, const QString& defaultExt, const QString& fileName,
                       unsigned options, std::string_view filter, QWidget* parent)
    : open_(openFileDialog),
      defaultExt_(defaultExt),
      fileName_(fileName),
      options_(options),
      filter_(filter),
      parent_(parent) {}

int FileDialog::DoModal() {
    using widgets::FileChooser;
    // Without an initial folder the dialog opens in the one it showed last
    // (at first the current folder).
    static std::string lastFolder = widgets::CurrentFolder();
    FileChooser chooser(open_ ? FileChooser::Mode::kOpen : FileChooser::Mode::kSave, parent_);
    chooser.SetFilter(filter_);
    chooser.SetDefaultExtension(defaultExt_.toStdString());
    // The overwrite prompt means nothing to an open dialog.
    chooser.SetOverwritePrompt(!open_ && (options_ & kOfnOverwritePrompt));
    chooser.SetFolder(lastFolder);
    if (!fileName_.isEmpty()) chooser.SetFileName(fileName_.toStdString());
    const int result = widgets::RunModal(chooser);
    lastFolder = chooser.Folder();
    if (result != QDialog::Accepted) return IDCANCEL;
    path_ = chooser.ChosenPath();
    return IDOK;
}

}  // namespace platform::dialogs
