#pragma once
// The file dialog of both programs: the subfolders of a folder and the files
// its filter lets through, a name field and the filter. Names are the bytes the
// file system has (filenames.h), so every file can be listed and chosen exactly,
// whatever its name; a byte that is no UTF-8 shows as "�".
//
//   Look in:       [ /home/user/frames          v] [Up]
//   +-----------------------------------------------+
//   | [folder] clips                                |
//   | [file]   f0000.bmp                            |
//   +-----------------------------------------------+
//   File name:     [                          ] [Open]
//   Files of type: [AVI files (*.avi)         v] [Cancel]
//
// A double-click or Enter on a folder opens it, on a file chooses it; Backspace
// in the list goes up. The name field takes a name or a path, absolute,
// relative to the folder shown, or from the home folder ("~/clips"); a folder
// named there is opened. A chosen name
// without an extension gets the default one. Hidden entries are not listed.
#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace platform::widgets {

class FileChooser : public QDialog {
  public:
    enum class Mode { kOpen, kSave };
    FileChooser(Mode mode, QWidget* parent);
    ~FileChooser() override;

    // The programs' filter, "description|mask|description|mask...", an empty
    // description ending it ("AVI files (*.avi)|*.avi||"). Masks are
    // ";"-separated patterns; "*.*" matches every name.
    void SetFilter(std::string_view filter);
    // Without the dot: "avi".
    void SetDefaultExtension(std::string extension);
    // Save mode: whether replacing an existing file is asked about first.
    void SetOverwritePrompt(bool prompt);

    // The folder shown, as absolute bytes.
    void SetFolder(const std::string& folder);
    const std::string& Folder() const { return folder_; }
    // Puts a name (bytes) into the name field.
    void SetFileName(std::string_view name);

    // After the dialog was accepted: the chosen file, as absolute bytes.
    const std::string& ChosenPath() const { return chosen_; }

    // The controls a person uses, for the tests that drive them.
    QLineEdit* NameField() const { return nameField_; }
    QListWidget* List() const { return list_; }
    QComboBox* FilterBox() const { return filterBox_; }

    // Chooses what the name field names, or opens the folder it names.
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Filter {
        QString description;
        std::string mask;
    };

    void Refresh();
    void Activate(QListWidgetItem* item);
    void Picked(QListWidgetItem* item);
    bool ConfirmReplace(const std::string& path);

    Mode mode_;
    std::vector<Filter> filters_;
    std::string defaultExtension_;
    bool overwritePrompt_ = false;
    std::string folder_;
    std::string chosen_;
    // The file last picked in the list, and the text it put into the name field.
    std::string pickedName_;
    QString pickedShown_;

    QComboBox* lookIn_;
    QToolButton* up_;
    QListWidget* list_;
    QLineEdit* nameField_;
    QComboBox* filterBox_;
    QPushButton* acceptButton_;
};

}  // namespace platform::widgets
