#include "extractor/extractdlg.h"

#include <algorithm>

#include "extractor/aboutdlg.h"
#include "extractor/avireader.h"
#include "extractor/bmpwriter.h"
#include "extractor/framefilewriter.h"
#include "extractor/messages.h"
#include "extractor/rangedlg.h"
#include "extractor/resources.h"
#include "gui/dialogs/filedialog.h"
#include "gui/dialogs/messagebox.h"

namespace kelvado {

namespace {

const char* const kAviFilter = "AVI files (*.avi)|*.avi||";

void Exclaim(const QString& text) {
    platform::dialogs::MessageBox(text,
                                  platform::dialogs::kMbOk | platform::dialogs::kMbIconExclamation);
}

}  // namespace

CExtractDlg::CExtractDlg(platform::dialogs::Dialog* parent)
    : Dialog(Resources(), IDD_EXTRACT, parent),
      m_icon(platform::dialogs::LoadIcon(Resources(), IDI_APP)) {
    OnClicked(IDC_BROWSE, [this] { OnBrowse(); });
}

void CExtractDlg::DoDataExchange(platform::dialogs::DataExchange& dx) {
    platform::dialogs::BindControl(dx, IDC_DEST_PREFIX, m_destEdit);
    platform::dialogs::BindControl(dx, IDC_SOURCE_PATH, m_sourceEdit);
}

bool CExtractDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    if (platform::dialogs::SystemMenu* menu = GetSystemMenu()) {
        const QString aboutItem = QString::fromStdString(Resources().LoadString(IDS_ABOUT_ITEM));
        if (!aboutItem.isEmpty()) {
            menu->AppendMenu(platform::dialogs::SystemMenu::kSeparator);
            menu->AppendMenu(platform::dialogs::SystemMenu::kString, ID_SYS_ABOUT, aboutItem);
        }
    }
    SetIcon(m_icon, true);
    SetIcon(m_icon, false);
    return true;
}

void CExtractDlg::OnSysCommand(unsigned id, std::intptr_t param) {
    if ((id & 0xFFF0) == ID_SYS_ABOUT) {
        CAboutDlg about;
        about.DoModal();
    } else {
        Dialog::OnSysCommand(id, param);
    }
}

void CExtractDlg::OnPaint() {
    if (!IsIconic()) {
        Dialog::OnPaint();
        return;
    }
    platform::dialogs::PaintDC dc(*this);
    EraseIconBackground(dc);
    const int iconWidth =
        platform::dialogs::GetSystemMetrics(platform::dialogs::SystemMetric::IconWidth);
    const int iconHeight =
        platform::dialogs::GetSystemMetrics(platform::dialogs::SystemMetric::IconHeight);
    const QRect client = GetClientRect();
    const int x = (client.width() - iconWidth + 1) / 2;
    const int y = (client.height() - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_icon);
}

void CExtractDlg::OnBrowse() {
    platform::dialogs::FileDialog dialog(
        true, QStringLiteral("avi"), QString(),
        platform::dialogs::kOfnHideReadOnly | platform::dialogs::kOfnOverwritePrompt, kAviFilter,
        Widget());
    if (dialog.DoModal() == platform::dialogs::IDOK)
        SetDlgItemPath(IDC_SOURCE_PATH, dialog.GetPathName());
}

bool CExtractDlg::SaveFrameAsBmp(platform::PackedFrame& frame, std::int32_t frameNumber) {
    return m_writer->Write(frameNumber, frame);
}

// The run does not yield to the event loop: nothing repaints until it ends.
// The frame files are written on threads of their own while the frames after
// them are read (FrameFileWriter), and a run that fails leaves what writing
// them one after another would leave.
void CExtractDlg::OnOK() {
    const std::string source = GetDlgItemPath(IDC_SOURCE_PATH);
    CAviReader reader;
    if (!reader.Open(source.c_str())) {
        Exclaim(QString::fromLatin1(kCannotOpenAvi));
        return;
    }
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frameCount = 0;
    reader.GetInfo(&width, &height, &frameCount);
    std::int32_t firstFrame = 0;
    reader.GetFirstFrame(&firstFrame);

    // The stream's frames, from its first (a stream may start late, and its
    // frames are numbered on its time).
    CRangeDlg range(this);
    range.m_firstFrame = firstFrame;
    // Wraps like the 32-bit subtraction it stands for, never overflows.
    range.m_lastFrame = static_cast<std::int32_t>(std::int64_t{firstFrame} + frameCount - 1);
    if (range.DoModal() != platform::dialogs::IDOK) {
        reader.Close();
        return;
    }

    // A frame file that is the clip itself (by its name or a link) would
    // destroy it: nothing is written then. Frames past the clip's last are
    // never written.
    const std::string prefix = m_destEdit.GetWindowPath();
    if (FrameFileOfClip(prefix, source, range.m_firstFrame,
                        std::min(range.m_lastFrame, frameCount - 1))) {
        Exclaim(QString::fromLatin1(kBmpFileIsAvi));
        reader.Close();
        return;
    }

    // A 64-bit counter, so that a To of 2147483647 ends the loop. A write
    // failure throws out of the writer: the reader closes as the exception
    // leaves, and the dialog framework reports it.
    FrameFileWriter writer(prefix, FrameFileWriters(), source);
    m_writer = &writer;
    const struct RunEnd {
        FrameFileWriter*& writer;
        ~RunEnd() { writer = nullptr; }
    } runEnd{m_writer};
    const auto cannotSave = [&] {
        Exclaim(QString::fromLatin1(writer.Failure().isClip ? kBmpFileIsAvi : kCannotSaveBmp));
        reader.Close();
    };
    platform::PackedFrame frame;
    for (std::int64_t i = range.m_firstFrame; i <= range.m_lastFrame; ++i) {
        const auto number = static_cast<std::int32_t>(i);
        if (!reader.TakeFrame(number, frame)) {
            // The frames before it are written first: a failure among them is
            // the run's.
            if (!writer.Finish()) return cannotSave();
            reader.Close();
            Exclaim(QString::fromStdString(CannotReadFrameText(number)));
            return;
        }
        if (!SaveFrameAsBmp(frame, number)) return cannotSave();
    }
    if (!writer.Finish()) return cannotSave();
    reader.Close();
    Dialog::OnOK();
}

}  // namespace kelvado
