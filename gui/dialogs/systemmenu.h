#pragma once
// The window menu of a template dialog and its commands.
#include <QString>
#include <vector>

namespace platform::dialogs {

// Window-menu commands; the low four bits are free for the window system's use.
inline constexpr unsigned kScMove = 0xF010;
inline constexpr unsigned kScClose = 0xF060;

// The window menu: Move and Close, then the items the dialog appends.
class SystemMenu {
  public:
    enum Flag : unsigned { kString = 0, kSeparator = 1u << 11 };
    void AppendMenu(unsigned flags, unsigned id = 0, const QString& text = {});

    struct Item {
        bool separator;
        unsigned id;
        QString text;
    };
    const std::vector<Item>& Items() const { return items_; }

  private:
    std::vector<Item> items_;
};

}  // namespace platform::dialogs
