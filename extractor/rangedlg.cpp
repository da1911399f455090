#include "extractor/rangedlg.h"

#include "extractor/resources.h"

namespace kelvado {

CRangeDlg::CRangeDlg(platform::dialogs::Dialog* parent) : Dialog(Resources(), IDD_RANGE, parent) {}

// From is read and validated before To; no check against the clip's length.
void CRangeDlg::DoDataExchange(platform::dialogs::DataExchange& dx) {
    platform::dialogs::ExchangeInt(dx, IDC_FIRST_FRAME, m_firstFrame);
    platform::dialogs::ExchangeInt(dx, IDC_LAST_FRAME, m_lastFrame);
}

}  // namespace kelvado
