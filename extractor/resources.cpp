#include "extractor/resources.h"

#include <string>

#include "extractor/icons/kelvado-16.xpm"
#include "extractor/icons/kelvado-32.xpm"
#include "gui/dialogs/dialog.h"

namespace kelvado {

namespace {

using platform::dialogs::ControlKind;
using platform::dialogs::ControlTemplate;
using platform::dialogs::IDC_STATIC;

constexpr int kOk = platform::dialogs::IDOK;
constexpr int kCancel = platform::dialogs::IDCANCEL;

// Every dialog: a modal-frame pop-up with caption and window menu, no minimise
// or maximise box, no sizing border, in the 8-point dialog font.
constexpr unsigned kDialogStyle =
    platform::dialogs::kModalFrame | platform::dialogs::kCaption | platform::dialogs::kSysMenu;
constexpr const char* kFont = "MS Sans Serif";
constexpr int kFontPoints = 8;

ControlTemplate DefPushButton(const char* text, int id, int x, int y, int cx, int cy) {
    return {ControlKind::PushButton,
            text,
            id,
            x,
            y,
            cx,
            cy,
            platform::dialogs::kTabStop | platform::dialogs::kDefaultButton};
}
ControlTemplate PushButton(const char* text, int id, int x, int y, int cx, int cy) {
    return {ControlKind::PushButton, text, id, x, y, cx, cy, platform::dialogs::kTabStop};
}
ControlTemplate EditText(int id, int x, int y, int cx, int cy, unsigned style) {
    return {ControlKind::Edit, "", id, x, y, cx, cy, platform::dialogs::kTabStop | style};
}
ControlTemplate LText(const std::string& text, int id, int x, int y, int cx, int cy,
                      unsigned style = 0) {
    return {ControlKind::Static, text, id, x, y, cx, cy, style};
}
ControlTemplate Icon(int iconId, int id, int x, int y) {
    return {ControlKind::Icon, "", id, x, y, 0, 0, 0, iconId};
}

// The about box's second line: the product and its file version.
std::string AboutVersionLine() {
    return std::string(version::kProductName) + " " + version::kVersionDotted;
}

platform::dialogs::ResourceScript MakeScript() {
    platform::dialogs::ResourceScript script;
    script.dialogs.push_back(
        {IDD_ABOUT,
         0,
         0,
         235,
         55,
         kDialogStyle,
         "About Kelvado",
         kFont,
         kFontPoints,
         {
             Icon(IDI_APP, IDC_STATIC, 11, 17),
             LText("Kelvado Version 1.0", IDC_STATIC, 40, 10, 119, 8, platform::dialogs::kNoPrefix),
             LText(AboutVersionLine(), IDC_STATIC, 40, 25, 119, 8),
             DefPushButton("OK", kOk, 178, 7, 50, 14),
         }});

    script.dialogs.push_back(
        {IDD_EXTRACT,
         0,
         0,
         283,
         105,
         kDialogStyle | platform::dialogs::kAppWindow,
         "Kelvado",
         kFont,
         kFontPoints,
         {
             DefPushButton("Convert", kOk, 7, 84, 50, 14),
             PushButton("Exit", kCancel, 226, 84, 50, 14),
             EditText(IDC_SOURCE_PATH, 65, 26, 146, 14, platform::dialogs::kAutoHScroll),
             LText("Source AVI", IDC_STATIC, 13, 30, 37, 8),
             PushButton("Browse", IDC_BROWSE, 221, 26, 50, 14),
             LText("Destination BMP", IDC_STATIC, 7, 54, 54, 8),
             EditText(IDC_DEST_PREFIX, 65, 50, 145, 14, platform::dialogs::kAutoHScroll),
         }});

    script.dialogs.push_back(
        {IDD_RANGE,
         0,
         0,
         150,
         74,
         kDialogStyle,
         "Convert",
         kFont,
         kFontPoints,
         {
             DefPushButton("OK", kOk, 7, 53, 50, 14),
             PushButton("Cancel", kCancel, 93, 53, 50, 14),
             LText("From:", IDC_STATIC, 11, 17, 18, 8),
             EditText(IDC_FIRST_FRAME, 36, 15, 40, 14,
                      platform::dialogs::kNumber | platform::dialogs::kAutoHScroll),
             LText("To:", IDC_STATIC, 82, 17, 12, 8),
             EditText(IDC_LAST_FRAME, 97, 15, 40, 14,
                      platform::dialogs::kNumber | platform::dialogs::kAutoHScroll),
         }});

    script.strings[IDS_ABOUT_ITEM] = "&About Kelvado...";
    script.icons[IDI_APP] = {kelvado_32_xpm, kelvado_16_xpm};
    return script;
}

}  // namespace

const platform::dialogs::ResourceScript& Resources() {
    static const platform::dialogs::ResourceScript script = MakeScript();
    return script;
}

}  // namespace kelvado
