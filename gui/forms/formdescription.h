#pragma once
// A form described as data, as the form designer stores it: the form's own
// properties and one entry per component, in creation order. Form::Load builds
// the window from it; event properties name the form's handler methods.
#include <span>
#include <string_view>

namespace platform::forms {

enum class ComponentKind {
    kButton,
    kEdit,
    kProgressBar,
    kShape,
    kScrollBar,
    kFileListBox,
    kDirectoryListBox,
    kDriveComboBox,
    kFilterComboBox,
    kSaveDialog,  // not a control: no position, no size
};

enum class ScrollBarKind { kHorizontal, kVertical };

inline constexpr int kNoTabOrder = -1;  // the component takes no keyboard focus

// Every property a component kind may carry; a kind reads the ones it has and
// ignores the rest. Positions and sizes are client pixels of the form.
struct ComponentDescription {
    std::string_view name{};
    ComponentKind kind;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int tabOrder = kNoTabOrder;
    std::string_view caption{};  // button
    std::string_view text{};     // edit
    // File list box.
    std::string_view mask{};
    bool multiSelect = false;
    std::string_view fileEdit{};  // the edit that shows the file name
    int itemHeight = 0;           // list boxes
    // Scroll bar.
    ScrollBarKind scrollKind = ScrollBarKind::kHorizontal;
    int min = 0;
    int max = 100;
    int position = 0;
    int pageSize = 0;
    // Links of the file-browsing controls.
    std::string_view fileList{};  // directory list box, filter combo box
    std::string_view dirList{};   // drive combo box
    // Filter combo box and save dialog: "description|mask|description|mask...".
    std::string_view filter{};
    // Save dialog.
    std::string_view defaultExt{};
    std::string_view initialDir{};
    bool overwritePrompt = true;
    // Events: names of the form's handler methods.
    std::string_view onClick{};
    std::string_view onChange{};
};

enum class BorderStyle { kSingle, kSizeable };

struct FormDescription {
    std::string_view name{};
    std::string_view className{};
    int left = 0;  // designed screen position of the window
    int top = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    std::string_view caption{};
    BorderStyle borderStyle = BorderStyle::kSizeable;
    bool systemMenu = true;
    bool minimizeButton = true;
    bool maximizeButton = true;
    std::string_view fontName{};
    int fontHeight = 0;  // negative: character height in pixels
    std::span<const ComponentDescription> components{};
};

}  // namespace platform::forms
