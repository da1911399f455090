#pragma once
// The main dialog: source AVI file, destination prefix, and the extraction run
// behind "Convert".
#include <QIcon>
#include <cstdint>

#include "extractor/framefilewriter.h"
#include "gui/dialogs/dialog.h"
#include "media/packedframe.h"

namespace kelvado {

class CExtractDlg : public platform::dialogs::Dialog {
  public:
    explicit CExtractDlg(platform::dialogs::Dialog* parent = nullptr);

    // Writes frame `frameNumber` of a run under the prefix that IDC_DEST_PREFIX
    // held when the run began: the run's frame file writer takes the frame over
    // (`frame` is left with memory for the next one) and writes it beside the
    // frames read after it. False when that or an earlier frame's file cannot be
    // created (the writer's Failure() says which); a write failure throws
    // platform::FileException. Only while a run is under way.
    bool SaveFrameAsBmp(platform::PackedFrame& frame, std::int32_t frameNumber);

    // The image dragged for the minimised window.
    QIcon OnQueryDragIcon() const { return m_icon; }

  protected:
    void DoDataExchange(platform::dialogs::DataExchange& dx) override;
    bool OnInitDialog() override;
    // The extraction run.
    void OnOK() override;
    void OnSysCommand(unsigned id, std::intptr_t param) override;
    void OnPaint() override;
    void OnBrowse();

  private:
    platform::dialogs::Edit m_destEdit;
    platform::dialogs::Edit m_sourceEdit;
    QIcon m_icon;
    FrameFileWriter* m_writer = nullptr;  // of the run under way
};

}  // namespace kelvado
