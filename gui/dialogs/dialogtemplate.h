#pragma once
// A program's resource script as data: dialog templates, string table and icons.
//
// A template gives a dialog's client size and every control's position and size
// in dialog units; a horizontal unit is a quarter of the dialog font's average
// character width, a vertical unit an eighth of its height. Controls are listed
// in template order, which is also their tab order.
#include <map>
#include <string>
#include <vector>

namespace platform::dialogs {

// The identifier of controls that nothing refers to (static texts, icons).
inline constexpr int IDC_STATIC = -1;

enum class ControlKind { PushButton, Edit, Static, Icon };

// Control styles, combined with |.
enum ControlStyle : unsigned {
    kTabStop = 1u << 0,        // reached by Tab
    kDefaultButton = 1u << 1,  // push button pressed by Enter
    kNumber = 1u << 2,         // edit: only digits can be typed
    kAutoHScroll = 1u << 3,    // edit: the text scrolls horizontally past the right edge
    kNoPrefix = 1u << 4,       // static: '&' is shown as it is, not as a mnemonic
};

// Dialog styles, combined with |.
enum DialogStyle : unsigned {
    kModalFrame = 1u << 0,  // fixed size: no sizing border
    kCaption = 1u << 1,     // title bar
    kSysMenu = 1u << 2,     // window menu (Move, Close) and close box
    kAppWindow = 1u << 3,   // its own taskbar entry, even when it has an owner
};

struct ControlTemplate {
    ControlKind kind;
    std::string text;  // UTF-8; empty for an icon
    int id;
    int x, y, cx, cy;  // dialog units; an icon takes the icon's size
    unsigned style;
    int iconId = 0;  // the icon resource of an icon control
};

struct DialogTemplate {
    int id;
    int x, y, cx, cy;  // dialog units; cx, cy is the client size
    unsigned style;
    std::string caption;
    std::string fontName;
    int pointSize;
    std::vector<ControlTemplate> controls;
};

// An icon in two sizes, each an XPM image (the C source form of the format).
struct IconResource {
    const char* const* large;  // 32 x 32
    const char* const* small;  // 16 x 16
};

struct ResourceScript {
    std::vector<DialogTemplate> dialogs;
    std::map<int, std::string> strings;
    std::map<int, IconResource> icons;

    // Null when there is no such dialog / icon; an empty string for a missing string.
    const DialogTemplate* FindDialog(int id) const;
    const IconResource* FindIcon(int id) const;
    std::string LoadString(int id) const;
};

}  // namespace platform::dialogs
