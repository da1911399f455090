#pragma once
// The file-open and file-save dialog, on the file chooser both programs share
// (gui/widgets/filechooser.h).
//
// The filter lists pairs of description and patterns, each followed by '|',
// the list ending with an extra '|': "AVI files (*.avi)|*.avi||". A typed name
// without an extension gets the default extension. An open dialog also accepts
// the name of a file that does not exist.
#include <QString>
#include <string>
#include <string_view>

class QWidget;

namespace platform::dialogs {

// Options, combined with |.
enum FileDialogOption : unsigned {
    kOfnHideReadOnly = 1u << 0,     // no read-only check box (this dialog has none)
    kOfnOverwritePrompt = 1u << 1,  // save dialog: confirm replacing an existing file
};

class FileDialog {
  public:
    FileDialog(bool openFileDialog, const QString& defaultExt, const QString& fileName,
               unsigned options, std::string_view filter, QWidget* parent);

    // IDOK when the user chose a file, IDCANCEL otherwise.
    int DoModal();
    // The chosen file's full path, as the file system's bytes.
    const std::string& GetPathName() const { return path_; }

  private:
    bool open_;
    QString defaultExt_;
    QString fileName_;
    unsigned options_;
    std::string filter_;
    QWidget* parent_;
    std::string path_;
};

}  // namespace platform::dialogs
