#pragma once
// The save-file dialog of the converter's class library. Execute() asks for a
// file name, starting from the name chosen last (or the initial directory),
// and gives a typed name without an extension the default one. It has no
// read-only check box.
#include <string>

#include "gui/forms/controls.h"

namespace platform::forms {

class SaveDialog : public Component {
  public:
    explicit SaveDialog(std::string name) : Component(std::move(name)) {}

    // Filter as "description|mask|description|mask...".
    void SetFilter(std::string filter) { filter_ = std::move(filter); }
    const std::string& Filter() const { return filter_; }
    // Without the dot: "ani".
    void SetDefaultExt(std::string extension) { defaultExt_ = std::move(extension); }
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetInitialDir(std::string directory) { initialDir_ = std::move(directory); }
    const std::string& InitialDir() const { return initialDir_; }
    void SetOverwritePrompt(bool prompt) { overwritePrompt_ = prompt; }
    bool OverwritePrompt() const { return overwritePrompt_; }

    // The chosen file, absolute; before the first choice empty. Execute offers it.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string fileName) { fileName_ = std::move(fileName); }

    // Shows the dialog; false when the user cancels it.
    bool Execute();

    // The directory a relative name typed in the dialog is taken from: the
    // folder of the offered file name, else the initial directory.
    std::string StartDirectory() const;

  private:
    std::string filter_;
    std::string defaultExt_;
    std::string initialDir_;
    std::string fileName_;
    bool overwritePrompt_ = true;
};

}  // namespace platform::forms
