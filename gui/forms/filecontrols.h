#pragma once
// The file-browsing controls of the converter's class library: drive combo
// box -> directory list box -> file list box <- filter combo box, and the
// edit that shows the file list's file name. This system has no drive
// letters: a "drive" is the root folder of a mounted volume.
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

#include "gui/forms/controls.h"

namespace platform::forms {

// An index past the end of a list: "List index out of bounds (<index>)".
class ListError : public std::out_of_range {
  public:
    explicit ListError(int index);
};

// The root folders of the mounted volumes, "/" always among them, in list
// order (io/filelist.h).
std::vector<std::string> MountedVolumeRoots();

// The volume root that holds `path` (the longest root that is a prefix of it).
std::string VolumeRootOf(const std::string& path, const std::vector<std::string>& roots);

// Folders and file names are the file system's bytes; the controls show them
// with a stand-in for each byte that is no UTF-8 (gui/widgets/filenames.h).

// Lists the plain, non-hidden files of its directory that match its mask, in
// list order (platform::ListFiles), with extended multiple selection. OnClick
// runs for every change of the selection or of the focus item made by mouse or
// keyboard.
class FileListBox : public QListWidget, public Component {
  public:
    FileListBox(std::string name, QWidget* parent);

    // Reads the directory for the first time; until then changes are stored.
    void Loaded();

    // Reads the directory again only when the directory or the mask really
    // changes; each reading clears the selection and refreshes the file edit.
    void SetDirectory(const std::string& directory);
    void SetMask(const QString& mask);
    const std::string& Directory() const { return directory_; }
    const QString& Mask() const { return mask_; }

    void SetItemHeight(int height);
    void SetMultiSelect(bool multiSelect);
    // The edit showing FileName(), refreshed after each OnClick that returns
    // normally when the current item is another than at the last refresh.
    void SetFileEdit(Edit* edit);

    int Count() const { return count(); }
    // The name of item `index`; ListError past the end.
    std::string Item(int index) const;
    // Whether item `index` is selected; ListError past the end.
    bool Selected(int index) const;
    int SelCount() const;
    // The focus item, -1 when there is none.
    int ItemIndex() const { return currentRow(); }
    // The current item's name when it is selected, else the mask.
    std::string FileName() const;

    NotifyEvent OnClick;

  protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

  private:
    void Read();
    void Click();
    void RefreshFileEdit();

    std::string directory_;
    QString mask_ = QStringLiteral("*.*");
    Edit* fileEdit_ = nullptr;
    int itemHeight_ = 16;
    int lastRefreshed_ = -1;  // the current item at the last refresh of the edit
    bool changedByUser_ = false;
    bool loaded_ = false;
};

// The chosen folder's drive root, each folder on its path, the chosen folder
// and its non-hidden subfolders. A double-click or Enter chooses a folder,
// which then becomes the file list's directory.
class DirectoryListBox : public QListWidget, public Component {
  public:
    DirectoryListBox(std::string name, QWidget* parent);

    void SetDrive(const std::string& root);
    const std::string& Drive() const { return drive_; }
    void SetDirectory(const std::string& directory);
    const std::string& Directory() const { return directory_; }
    void SetFileList(FileListBox* fileList);
    void SetItemHeight(int height);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Read();
    void Choose(QListWidgetItem* item);

    std::string drive_;
    std::string directory_;
    FileListBox* fileList_ = nullptr;
    int itemHeight_ = 16;
};

// Lists the volume roots and selects the one holding the start directory;
// choosing another sets the directory list's drive.
class DriveComboBox : public QComboBox, public Component {
  public:
    DriveComboBox(std::string name, QWidget* parent);
    void SetDirList(DirectoryListBox* dirList);
    std::string Drive() const;

  private:
    DirectoryListBox* dirList_ = nullptr;
};

// Shows the descriptions of a filter "description|mask|..."; choosing one
// sets the file list's mask.
class FilterComboBox : public QComboBox, public Component {
  public:
    FilterComboBox(std::string name, QWidget* parent);
    void SetFilter(const QString& filter);
    void SetFileList(FileListBox* fileList);
    QString Mask() const;

  private:
    std::vector<QString> masks_;
    FileListBox* fileList_ = nullptr;
};

}  // namespace platform::forms
