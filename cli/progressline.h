#pragma once
// The progress line on standard error, only when it is a terminal and -q was
// not given: "120/1000 frames  240 frames/s  0:03 left", redrawn in place at
// most ten times a second and cleared at the end.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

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
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(double seconds);

}  // namespace c64anim
