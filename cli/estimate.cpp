#include "cli/estimate.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace c64anim {

void RateMeter::Add(double seconds, std::int64_t done) {
    if (done <= 0) return;
    if (!firstAt_) {
        firstAt_ = seconds;
        firstDone_ = done;
    }
    lastAt_ = seconds;
    lastDone_ = done;
}

std::optional<double> RateMeter::Rate() const {
    if (!firstAt_) return std::nullopt;
    const double seconds = lastAt_ - *firstAt_;
    if (seconds < kSettleSeconds || lastDone_ <= firstDone_) return std::nullopt;
    return double(lastDone_ - firstDone_) / seconds;
}

double BatchSecondsLeft(const std::vector<std::int64_t>& running,
                        const std::vector<std::int64_t>& waiting, int parallel, double clipRate) {
    // When each of the `parallel` places for a clip comes free, earliest first.
    std::priority_queue<double, std::vector<double>, std::greater<>> free;
    for (const std::int64_t frames : running) free.push(double(frames) / clipRate);
    while (free.size() < std::size_t(std::max(parallel, 1))) free.push(0);
    double end = 0;
    for (const std::int64_t frames : waiting) {
        const double start = free.top();
        free.pop();
        free.push(start + double(frames) / clipRate);
    }
    while (!free.empty()) {
        end = std::max(end, free.top());
        free.pop();
    }
    return end;
}

}  // namespace c64anim
