#include "gui/forms/screenpace.h"

#include <QScreen>
#include <QWidget>

namespace platform::forms {

namespace {

constexpr double kDefaultRefreshRate = 60.0;

}  // namespace

ScreenPace::ScreenPace(const QWidget& window) {
    const QScreen* screen = window.screen();
    const double rate = screen != nullptr && screen->refreshRate() > 0 ? screen->refreshRate()
                                                                       : kDefaultRefreshRate;
    frame_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / rate));
}

bool ScreenPace::Due() {
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - *shown_ < frame_) return false;
    shown_ = now;
    return true;
}

}  // namespace platform::forms
