#include "player/playbackschedule.h"

namespace player {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

std::int64_t PlaybackSchedule::StepsAt(Time now) const {
    const std::int64_t elapsed = (now - start_).count();
    if (elapsed <= 0) return 0;
    return elapsed * fps_ / kNanosecondsPerSecond;
}

PlaybackSchedule::Time PlaybackSchedule::TimeOf(std::int64_t steps) const {
    // Rounded up: at TimeOf(k), StepsAt gives k, never k - 1.
    return start_ + Time{(steps * kNanosecondsPerSecond + fps_ - 1) / fps_};
}

}  // namespace player
