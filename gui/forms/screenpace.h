#pragma once
// The pace of the screen: a loop that changes what a window shows many times
// in one frame of the screen (a conversion run, file after file) shows it only
// once a frame, as often as the screen can show anything.
#include <chrono>
#include <optional>

class QWidget;

namespace platform::forms {

class ScreenPace {
  public:
    // At the refresh rate of the screen that `window` is on; 60 frames a
    // second where the screen states none.
    explicit ScreenPace(const QWidget& window);

    // True at the first call, then at the first call a frame after the last
    // true one.
    bool Due();

  private:
    std::chrono::steady_clock::duration frame_;
    std::optional<std::chrono::steady_clock::time_point> shown_;
};

}  // namespace platform::forms
