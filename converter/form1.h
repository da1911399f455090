#pragma once
// The converter's main window: browse to a folder of BMP files, preview the
// 80 x 50 window of a clicked file, move it with the scroll bars, and convert
// the selected files, in list order, into an animation file.
#include "platform/forms/controls.h"
#include "platform/forms/filecontrols.h"
#include "platform/forms/form.h"
#include "platform/forms/savedialog.h"

namespace tessaro {

class TForm1 : public platform::Form {
  public:
    TForm1();
    ~TForm1() override;

    platform::Button* btConvert1;
    platform::FileListBox* FileListBox1;
    platform::DirectoryListBox* DirectoryListBox1;
    platform::FilterComboBox* FilterComboBox1;
    platform::Edit* Edit1;
    platform::ProgressBar* ProgressBar1;
    platform::ScrollBar* btScrollBarCol;
    platform::ScrollBar* btScrollBarRow;
    platform::DriveComboBox* DriveComboBox1;
    platform::Shape* Shape1;
    platform::SaveDialog* SaveDialog1;

    // Loads the file list's current item and previews it.
    void ShowPreview(platform::Component* sender);
    // The scroll bars: a new window offset, then a new preview.
    void ChangeWidth(platform::Component* sender);
    void ChangeHeight(platform::Component* sender);
    // The conversion run.
    void btConvert1Click(platform::Component* sender);

  private:
    // The path of a file list name: the chosen directory, a separator, the name.
    std::string PathOf(const std::string& name) const;
    void Convert();

    bool running_ = false;  // a run is processing messages between files
};

// The progress bar's value as the run looks at item `index` of `count`:
// the share of the list reached with that item, 0-100.
int RunProgress(int index, int count);

// The program's main window.
extern TForm1* Form1;

}  // namespace tessaro
