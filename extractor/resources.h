#pragma once
// The extractor's resource script: identifiers, the three dialog templates,
// string 101, icon 128 (extractor/icons/kelvado-32.xpm and kelvado-16.xpm) and
// the version information.
#include "gui/dialogs/dialogtemplate.h"

namespace kelvado {

// Dialogs, strings, icons.
inline constexpr int IDD_ABOUT = 100;
inline constexpr int IDS_ABOUT_ITEM = 101;
inline constexpr int IDD_EXTRACT = 102;
inline constexpr int IDI_APP = 128;
inline constexpr int IDD_RANGE = 129;

// Controls.
inline constexpr int IDC_SOURCE_PATH = 1001;
inline constexpr int IDC_BROWSE = 1002;
inline constexpr int IDC_DEST_PREFIX = 1003;
inline constexpr int IDC_FIRST_FRAME = 1004;
inline constexpr int IDC_LAST_FRAME = 1005;

// The window-menu command of the about item.
inline constexpr unsigned ID_SYS_ABOUT = 16;

// Version information: file and product version 1.0.0.1, string table for US
// English (language 0x0409) in the Unicode code page (1200).
namespace version {
inline constexpr int kFileVersion[4] = {1, 0, 0, 1};
inline constexpr int kProductVersion[4] = {1, 0, 0, 1};
inline constexpr unsigned kLanguage = 0x0409;
inline constexpr unsigned kCodePage = 1200;
inline constexpr const char* kCompanyName = "";
inline constexpr const char* kFileDescription = "Kelvado MFC Application";
inline constexpr const char* kFileVersionText = "1, 0, 0, 1";
inline constexpr const char* kInternalName = "Kelvado";
inline constexpr const char* kLegalTrademarks = "";
inline constexpr const char* kOriginalFilename = "Kelvado.EXE";
inline constexpr const char* kProductName = "Kelvado Application";
inline constexpr const char* kProductVersionText = "1, 0, 0, 1";
// "1.0.0.1", the form a desktop file or package metadata carries.
inline constexpr const char* kVersionDotted = "1.0.0.1";
}  // namespace version

const platform::dialogs::ResourceScript& Resources();

}  // namespace kelvado
