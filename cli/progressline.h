#pragma once
// The progress line on standard error, only when it is a terminal and -q was
// not given: "120/1000 frames  240 frames/s  0:03 left", redrawn in place at
// most ten times a second and cleared at the end. The rate and the time left
// appear once the rate is known (see estimate.h).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/estimate.h"
#include "cli/stopsignal.h"

namespace c64anim {

class ProgressLine {
  public:
    explicit ProgressLine(bool quiet);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool Enabled() const { return enabled_; }

    // Frames done of `total`, where the total is known: "120/1000 frames  240
    // frames/s  0:03 left"; else "120 frames  240 frames/s".
    void Update(std::int64_t done, std::optional<std::int64_t> total);
    // The frames done at the last Update, drawn or not.
    std::int64_t Done() const { return done_; }
    // The progress callback of a job (pipeline::Progress,
    // animation::ExportProgress): updates the line, and stops the job once a
    // stop signal has come.
    auto JobProgress() {
        return [this](std::int64_t done, auto total) {
            Update(done, total);
            return StopSignal() == 0;
        };
    }
    // Any text in place of the frames line (the batch's own line).
    void Show(const std::string& text);
    // Removes the line, so that a message starts on a clean line.
    void Clear();

    // Seconds since the line was made.
    double Elapsed() const;

  private:
    using Clock = std::chrono::steady_clock;

    bool enabled_ = false;
    Clock::time_point start_;
    Clock::time_point lastDrawn_{};
    std::size_t shown_ = 0;  // characters on the line now
    std::int64_t done_ = 0;
    RateMeter rate_;
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(double seconds);

}  // namespace c64anim
