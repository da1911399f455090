#include "extractor/aboutdlg.h"

#include "extractor/resources.h"

namespace kelvado {

CAboutDlg::CAboutDlg(platform::dialogs::Dialog* parent) : Dialog(Resources(), IDD_ABOUT, parent) {}

}  // namespace kelvado
