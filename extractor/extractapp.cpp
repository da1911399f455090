#include "extractor/extractapp.h"

#include "extractor/extractdlg.h"

namespace kelvado {

CExtractApp theApp;

CExtractApp::CExtractApp() {
    RouteHelpToDefaultHandler();
}

bool CExtractApp::InitInstance() {
    CExtractDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    return false;
}

}  // namespace kelvado
