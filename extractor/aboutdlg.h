#pragma once
// The about box: program name, version line and icon.
#include "gui/dialogs/dialog.h"

namespace kelvado {

class CAboutDlg : public platform::dialogs::Dialog {
  public:
    explicit CAboutDlg(platform::dialogs::Dialog* parent = nullptr);
};

}  // namespace kelvado
