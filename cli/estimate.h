#pragma once
// The time a job still takes, from the frames done so far, for the progress
// line.
//
// A rate counts from the first frame on: the time before it (opening the
// clip, starting its decoder, the first picture through every stage) says
// nothing of the frames to come, and a rate taken over a frame or two is
// mostly noise. So there is none until kSettleSeconds have passed since the
// first frame.
#include <cstdint>
#include <optional>
#include <vector>

namespace c64anim {

inline constexpr double kSettleSeconds = 1.0;

class RateMeter {
  public:
    // `done` frames by `seconds`, counted from any fixed moment.
    void Add(double seconds, std::int64_t done);
    // Frames a second since the first frame counted, once known.
    std::optional<double> Rate() const;

  private:
    std::optional<double> firstAt_;  // when frames were first counted
    std::int64_t firstDone_ = 0;
    double lastAt_ = 0;
    std::int64_t lastDone_ = 0;
};

// Seconds a batch still takes: `running` holds the frames still to make of
// each clip under way, `waiting` the frames of each clip not started yet, in
// the order they start; at most `parallel` clips run at once, each making
// `clipRate` frames a second, and a clip starts when one ends.
double BatchSecondsLeft(const std::vector<std::int64_t>& running,
                        const std::vector<std::int64_t>& waiting, int parallel, double clipRate);

}  // namespace c64anim
