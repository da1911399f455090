#pragma once
// The extractor's application object: runs the main dialog, then ends.
#include "gui/dialogs/winapp.h"

namespace kelvado {

class CExtractApp : public platform::dialogs::WinApp {
  public:
    CExtractApp();
    // Runs CExtractDlg modally; false, so the program ends with it.
    bool InitInstance() override;
};

extern CExtractApp theApp;

}  // namespace kelvado
