#pragma once
// The C64 screen: one frame's 320 x 200 picture inside the border, both at an
// integer zoom in device pixels, each pixel a sharp square (the picture is
// rendered at the zoom itself, never smoothed by scaling). A double-click and
// the mouse wheel over it are passed on as signals.
#include <QImage>
#include <QWidget>

#include "animation/anifile.h"

namespace player {

inline constexpr int kBorderWidth = 32;   // screen pixels of border left and right
inline constexpr int kBorderHeight = 36;  // and above and below the picture
inline constexpr int kBorderColour = 0;   // black, as an animation's player sets it

class ScreenView : public QWidget {
    Q_OBJECT

  public:
    explicit ScreenView(QWidget* parent = nullptr);

    // Shows `frame`; without a frame only the border and a black screen.
    void ShowFrame(const animation::FrameBytes& frame);
    void Clear();

    int Zoom() const { return zoom_; }
    // Screen pixels become zoom x zoom device pixels, zoom >= 1.
    void SetZoom(int zoom);
    // Whether the border reaches the view's edges, as a TV shows it (in full
    // screen), or only its width and height around the picture.
    void SetBorderToEdges(bool toEdges);

    // Size of the border and picture at `zoom`, in device pixels.
    static QSize ScreenSize(int zoom);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The picture as drawn: 320·zoom x 200·zoom, RGB.
    const QImage& Picture() const { return picture_; }

  signals:
    void DoubleClicked();
    // The wheel turned by `steps` notches, away from the hand positive.
    void WheelTurned(int steps);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void Render();

    int zoom_ = 1;
    bool borderToEdges_ = false;
    int wheelDelta_ = 0;  // turned since the last whole notch
    bool hasFrame_ = false;
    animation::FrameBytes frame_{};
    QImage picture_;
};

}  // namespace player
