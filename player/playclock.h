#pragma once
// The player's time: a steady clock to schedule frames against, and one
// wake-up at a given time of that clock. The window takes any PlayClock, so a
// test can run playback on a clock it moves by hand.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace player {

class PlayClock {
  public:
    using Time = std::chrono::nanoseconds;

    virtual ~PlayClock() = default;
    // Now, on a clock that never goes back; its zero is arbitrary.
    virtual Time Now() const = 0;
    // Calls `wake` once, at `when` or a little after; replaces a wake-up not yet
    // called.
    virtual void WakeAt(Time when, std::function<void()> wake) = 0;
    // Drops the wake-up not yet called, if any.
    virtual void CancelWake() = 0;
};

// std::chrono::steady_clock, woken by a precise single-shot Qt timer of the
// thread's event loop.
class SteadyPlayClock final : public PlayClock {
  public:
    SteadyPlayClock();
    Time Now() const override;
    void WakeAt(Time when, std::function<void()> wake) override;
    void CancelWake() override;

  private:
    QTimer timer_;
    std::function<void()> wake_;
};

}  // namespace player
