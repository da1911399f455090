#pragma once
// Top-level windows placed where their program asks, kept on the screen. A
// window whose frame would reach past the free area of its screen (below the
// bottom of a small screen, or of a large one at a high scale) is moved just
// inside that area, so that its title bar and every control stay in reach.
//
// Qt places a window by its frame's top-left corner. The frame is the window
// manager's and known only once the window has been framed: until then the
// frame of a window already framed stands in for it, else a typical one, and
// the window moves again when its real frame turns out to reach outside.
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace platform::widgets {

// The top-left corner for a frame of size `frame` wanted at `wanted`, kept
// inside `area`: `wanted` where the frame fits there, else moved just inside
// along each axis. A frame larger than the area starts at its left or top
// edge, so that the title bar stays in reach.
QPoint KeptInside(QPoint wanted, QSize frame, const QRect& area);

// Moves the top-level `window`, before it is shown, so that its frame's
// top-left corner is at `wanted`, or as near as keeps the frame inside the
// free area of `screen` (by default the screen at `wanted`, else the primary
// one). Once the window manager has framed it, the window is placed again by
// its real frame.
void PlaceOnScreen(QWidget& window, QPoint wanted, QScreen* screen = nullptr);

// The same with the frame's centre at `centre`.
void CentreOnScreen(QWidget& window, QPoint centre, QScreen* screen);

}  // namespace platform::widgets
