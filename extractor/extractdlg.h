#pragma once
// The main dialog: source AVI file, destination prefix, and the extraction run
// behind "Convert".
#include <QIcon>
#include <cstdint>

#include "platform/dialogs/dialog.h"

namespace kelvado {

class CExtractDlg : public platform::dialogs::Dialog {
  public:
    explicit CExtractDlg(platform::dialogs::Dialog* parent = nullptr);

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
};

}  // namespace kelvado
