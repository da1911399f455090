#pragma once
// The converter's main window: browse to a folder of BMP files, preview the
// 80 x 50 window of a clicked file, move it with the scroll bars, and convert
// the selected files, in list order, into an animation file.
#include "gui/forms/controls.h"
#include "gui/forms/filecontrols.h"
#include "gui/forms/form.h"
#include "gui/forms/savedialog.h"

namespace tessaro {

class TForm1 : public platform::forms::Form {
  public:
    TForm1();
    ~TForm1() override;

    platform::forms::Button* btConvert1;
    platform::forms::FileListBox* FileListBox1;
    platform::forms::DirectoryListBox* DirectoryListBox1;
    platform::forms::FilterComboBox* FilterComboBox1;
    platform::forms::Edit* Edit1;
    platform::forms::ProgressBar* ProgressBar1;
    platform::forms::ScrollBar* btScrollBarCol;
    platform::forms::ScrollBar* btScrollBarRow;
    platform::forms::DriveComboBox* DriveComboBox1;
    platform::forms::Shape* Shape1;
    platform::forms::SaveDialog* SaveDialog1;

    // Loads the file list's current item and previews it.
    void ShowPreview(platform::forms::Component* sender);
    // The scroll bars: a new window offset, then a new preview.
    void ChangeWidth(platform::forms::Component* sender);
    void ChangeHeight(platform::forms::Component* sender);
    // The conversion run.
    void btConvert1Click(platform::forms::Component* sender);

  private:
    // The path of a file list name: the chosen directory, a separator, the name.
    std::string PathOf(const std::string& name) const;
    void Convert();
    // The preview a run has not shown yet, and the bar at the run's position.
    void ShowRunState();

    bool running_ = false;         // a run is processing messages between files
    bool paintNow_ = true;         // a run's preview goes on screen now, not at the next frame
    bool previewPending_ = false;  // the preview has changed since it was drawn
    int runProgress_ = 0;          // the bar's share for the file the run is at
};

// The progress bar's value as the run looks at item `index` of `count`:
// the share of the list reached with that item, 0-100.
int RunProgress(int index, int count);

// The program's main window.
extern TForm1* Form1;

}  // namespace tessaro
