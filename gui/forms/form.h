#pragma once
// A form of the converter's class library: a top-level window laid out in
// pixels from a FormDescription, with the button-face background, its
// components found by name and their events bound to the form's handlers.
//
// Drawing on the form (Draw) is kept: a bitmap drawn at a point stays on
// screen over the controls below it through every repaint, until the next
// drawing at that point.
#include <QImage>
#include <QWidget>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gui/forms/controls.h"
#include "gui/forms/formdescription.h"
#include "image/bitmap.h"

namespace platform::forms {

// A form description that cannot be built: an unknown handler or component.
class FormError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

class Form : public QWidget {
  public:
    Form();
    ~Form() override;

    // The handler methods a description's events may name.
    using Methods = std::map<std::string_view, NotifyEvent>;

    // Builds the window and its components from `description`. FormError when
    // an event names no method of `methods` or a link names no component.
    void Load(const FormDescription& description, const Methods& methods);

    // The component called `name` as a T; FormError when there is none.
    template <typename T>
    T* Find(std::string_view name) const {
        auto* found = dynamic_cast<T*>(FindComponent(name));
        if (found == nullptr) throw FormError("Component '" + std::string(name) + "' not found");
        return found;
    }
    Component* FindComponent(std::string_view name) const;

    // Draws `bitmap` unscaled with its top-left pixel at client position (x, y);
    // it is on screen when this returns, with no repaint waiting in the queue.
    void Draw(const Bitmap& bitmap, int x, int y);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    class Picture;

    // The window's own properties: caption, border, font, background, size, place.
    void SetUpWindow(const FormDescription& description);

    std::vector<Component*> components_;  // the widgets are Qt children
    std::vector<std::unique_ptr<Component>> nonVisual_;
    std::map<std::pair<int, int>, Picture*> pictures_;
    QSize designedSize_;
    bool closePending_ = false;
    bool fixedBorder_ = false;
};

// The colour a bitmap pixel stands for, as Qt draws it.
inline QRgb ToQRgb(ColourValue colour) {
    return qRgb(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>((colour >> 16) & 0xFF));
}

}  // namespace platform::forms
