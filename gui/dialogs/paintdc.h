#pragma once
// Painting a template dialog's window.
#include <QIcon>
#include <memory>

class QPainter;

namespace platform::dialogs {

class Dialog;

// The painter of one paint of a dialog: valid inside OnPaint only.
class PaintDC {
  public:
    explicit PaintDC(Dialog& dialog);
    ~PaintDC();
    QPainter& Painter() { return *painter_; }
    void DrawIcon(int x, int y, const QIcon& icon);

  private:
    std::unique_ptr<QPainter> painter_;
};

}  // namespace platform::dialogs
