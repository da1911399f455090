#include "converter/form1.h"

#include <cstdint>

#include "converter/form1description.h"
#include "converter/programstate.h"
#include "gui/forms/application.h"
#include "gui/forms/launcherprogress.h"
#include "gui/forms/screenpace.h"

namespace tessaro {

TForm1* Form1 = nullptr;

namespace {

// Marks a run as in progress for as long as it lasts.
class RunMark {
  public:
    explicit RunMark(bool& running) : running_(running) { running_ = true; }
    ~RunMark() { running_ = false; }
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

  private:
    bool& running_;
};

// However a run ends, the image it leaves holds all of its file before the
// window goes on: a later scroll shows that file as the run loaded it.
class WholeImageAtEnd {
  public:
    WholeImageAtEnd() = default;
    ~WholeImageAtEnd() { SourceBitmap.HoldAllRows(); }
    WholeImageAtEnd(const WholeImageAtEnd&) = delete;
    WholeImageAtEnd& operator=(const WholeImageAtEnd&) = delete;
};

}  // namespace

int RunProgress(int index, int count) {
    if (count <= 0) return 0;
    return static_cast<int>((static_cast<std::int64_t>(index) + 1) * 100 / count);
}

TForm1::TForm1() {
    Load(Form1Description(), {
                                 {"ShowPreview", [this](auto* s) { ShowPreview(s); }},
                                 {"ChangeWidth", [this](auto* s) { ChangeWidth(s); }},
                                 {"ChangeHeight", [this](auto* s) { ChangeHeight(s); }},
                                 {"btConvert1Click", [this](auto* s) { btConvert1Click(s); }},
                             });
    btConvert1 = Find<platform::forms::Button>("btConvert1");
    FileListBox1 = Find<platform::forms::FileListBox>("FileListBox1");
    DirectoryListBox1 = Find<platform::forms::DirectoryListBox>("DirectoryListBox1");
    FilterComboBox1 = Find<platform::forms::FilterComboBox>("FilterComboBox1");
    Edit1 = Find<platform::forms::Edit>("Edit1");
    ProgressBar1 = Find<platform::forms::ProgressBar>("ProgressBar1");
    btScrollBarCol = Find<platform::forms::ScrollBar>("btScrollBarCol");
    btScrollBarRow = Find<platform::forms::ScrollBar>("btScrollBarRow");
    DriveComboBox1 = Find<platform::forms::DriveComboBox>("DriveComboBox1");
    Shape1 = Find<platform::forms::Shape>("Shape1");
    SaveDialog1 = Find<platform::forms::SaveDialog>("SaveDialog1");

    // The window keeps the last preview and paints it over Shape1 on every
    // repaint. A run converts files faster than the screen shows frames: it
    // paints the preview once a frame, and the last one when it ends.
    SetPreviewPainter([this](const platform::Bitmap& preview, int x, int y) {
        previewPending_ = running_ && !paintNow_;
        if (!previewPending_) Draw(preview, x, y);
    });
}

TForm1::~TForm1() {
    SetPreviewPainter(nullptr);
    if (Form1 == this) Form1 = nullptr;
}

std::string TForm1::PathOf(const std::string& name) const {
    // The separator goes in even after a directory that ends in one ("/").
    return DirectoryListBox1->Directory() + '/' + name;
}

void TForm1::ShowPreview(platform::forms::Component*) {
    // The focus item, whether or not it is (still) selected. A list without
    // one (Ctrl+A before any item was clicked) has nothing to load.
    const int current = FileListBox1->ItemIndex();
    if (current < 0) return;
    SourceBitmap.LoadFromFile(PathOf(FileListBox1->Item(current)));
    ConvertFrame();
}

void TForm1::ChangeWidth(platform::forms::Component*) {
    tessaro::ChangeWidth(btScrollBarCol->Position());
}

void TForm1::ChangeHeight(platform::forms::Component*) {
    tessaro::ChangeHeight(btScrollBarRow->Position());
}

void TForm1::btConvert1Click(platform::forms::Component*) {
    // A click while a run processes its messages starts no second run: the
    // output file, its position and the grid belong to the first.
    if (running_) return;
    RunMark mark(running_);
    if (!SaveDialog1->Execute()) return;
    // Docks show the run's progress on the program's launcher entry until the
    // run ends, also on an error.
    const platform::forms::LauncherProgress launcher(*ProgressBar1);
    const WholeImageAtEnd whole;
    try {
        Convert();
    } catch (...) {
        // The run ends on its error, with the preview and the bar where it
        // stopped; the file is closed at once, keeping every byte written so
        // far. A failure of this close adds nothing to the error already on
        // its way.
        ShowRunState();
        try {
            if (AnimFile.IsOpen()) AnimFile.Close();
        } catch (const platform::IoError&) {
        }
        throw;
    }
}

void TForm1::ShowRunState() {
    paintNow_ = true;
    if (previewPending_) Draw(PreviewBitmap, kPreviewLeft, kPreviewTop);
    previewPending_ = false;
    ProgressBar1->SetPosition(runProgress_);
}

void TForm1::Convert() {
    AnimFile.Rewrite(SaveDialog1->FileName());
    runProgress_ = 0;
    ProgressBar1->SetPosition(0);
    // The run converts files faster than the screen shows frames: the bar and
    // the preview change on screen once a frame of it, and the window handles
    // what the user did (and repaints) after the first file converted in each
    // frame.
    platform::forms::ScreenPace pace(*this);
    bool messagesDue = false;
    if (FileListBox1->SelCount() > 0) {
        const int count = FileListBox1->Count();
        for (int i = 0; i < count; ++i) {
            runProgress_ = RunProgress(i, count);
            paintNow_ = pace.Due();
            if (paintNow_) {
                ProgressBar1->SetPosition(runProgress_);
                messagesDue = true;
            }
            // Selection, directory and name are taken afresh at each step: the
            // user may change them while the run processes messages.
            if (FileListBox1->Selected(i)) {
                // Only what this frame uses is read now, the rest of the file
                // from now on beside the run: the offsets stay as they are until
                // ConvertFrame has read the window.
                SourceBitmap.LoadRowsFromFile(PathOf(FileListBox1->Item(i)), WindowRows);
                ConvertFrame();
                WriteFrame();
                platform::forms::Application* app = platform::forms::Application::Instance();
                if (messagesDue && app != nullptr) app->ProcessMessages();
                messagesDue = false;
            }
        }
    }
    // The last file's preview and the bar at the end of the list, then empty.
    ShowRunState();
    runProgress_ = 0;
    ProgressBar1->SetPosition(0);
    AnimFile.Close();
}

}  // namespace tessaro
