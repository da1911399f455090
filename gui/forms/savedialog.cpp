#include "gui/forms/savedialog.h"

#include <QApplication>

#include "gui/widgets/filechooser.h"
#include "gui/widgets/filenames.h"
#include "gui/widgets/modal.h"

namespace platform::forms {

std::string SaveDialog::StartDirectory() const {
    if (!fileName_.empty()) return widgets::ParentFolder(fileName_);
    return widgets::CleanAbsolute(initialDir_.empty() ? std::string(".") : initialDir_);
}

bool SaveDialog::Execute() {
    widgets::FileChooser chooser(widgets::FileChooser::Mode::kSave, QApplication::activeWindow());
    chooser.SetFilter(filter_);
    chooser.SetDefaultExtension(defaultExt_);
    chooser.SetOverwritePrompt(overwritePrompt_);
    chooser.SetFolder(StartDirectory());
    if (!fileName_.empty())
        chooser.SetFileName(std::string_view(fileName_).substr(fileName_.rfind('/') + 1));
    if (widgets::RunModal(chooser) != QDialog::Accepted) return false;
    fileName_ = chooser.ChosenPath();
    return true;
}

}  // namespace platform::forms
