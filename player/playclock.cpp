#include "player/playclock.h"

#include <algorithm>

namespace player {

SteadyPlayClock::SteadyPlayClock() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto wake = std::exchange(wake_, nullptr)) wake();
    });
}

PlayClock::Time SteadyPlayClock::Now() const {
    return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyPlayClock::WakeAt(Time when, std::function<void()> wake) {
    // The timer counts whole milliseconds: round up, so that it never wakes
    // before `when`.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::max(when - Now(), Time{0}));
    wake_ = std::move(wake);
    timer_.start(wait);
}

void SteadyPlayClock::CancelWake() {
    timer_.stop();
    wake_ = nullptr;
}

}  // namespace player
