#pragma once
// When each frame of a playback is due: frame k after the start is shown at
// start + k / fps, computed from the start each time, so no rounding adds up
// and a late wake-up never delays the frames after it.
#include <chrono>
#include <cstdint>

namespace player {

class PlaybackSchedule {
  public:
    using Time = std::chrono::nanoseconds;

    // Playback from `start` on, at `fps` frames a second (at least 1).
    PlaybackSchedule(Time start, int fps) : start_(start), fps_(fps) {}

    // The frames due by `now` since the start: 0 at the start, 1 one frame
    // time later, and so on.
    std::int64_t StepsAt(Time now) const;
    // When step `steps` (>= 0) is due.
    Time TimeOf(std::int64_t steps) const;

    int Fps() const { return fps_; }

  private:
    Time start_;
    int fps_;
};

}  // namespace player
