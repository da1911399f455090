#pragma once
// The frame range dialog: From and To, frame numbers counted from 0.
#include <cstdint>

#include "gui/dialogs/dialog.h"

namespace kelvado {

class CRangeDlg : public platform::dialogs::Dialog {
  public:
    explicit CRangeDlg(platform::dialogs::Dialog* parent = nullptr);

    std::int32_t m_firstFrame = 0;
    std::int32_t m_lastFrame = 0;

  protected:
    void DoDataExchange(platform::dialogs::DataExchange& dx) override;
};

}  // namespace kelvado
