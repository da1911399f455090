#include "cli/progressline.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace c64anim {

namespace {

// Redraws at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine(bool quiet)
    : enabled_(!quiet && ::isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}

ProgressLine::~ProgressLine() {
    Clear();
}

double ProgressLine::Elapsed() const {
    return std::chrono::duration<double>(Clock::now() - start_).count();
}

void ProgressLine::Update(std::int64_t done, std::optional<std::int64_t> total) {
    done_ = done;
    if (!enabled_) return;
    // A count the container states may fall short of the pictures there are.
    if (total && *total < done) total.reset();
    rate_.Add(Elapsed(), done);
    if ((!total || done < *total) && Clock::now() - lastDrawn_ < kRedrawInterval) return;
    std::string text = std::to_string(done);
    if (total) text += "/" + std::to_string(*total);
    text += " frames";
    if (const std::optional<double> rate = rate_.Rate()) {
        text += "  " + std::to_string(std::llround(*rate)) + " frames/s";
        if (total) text += "  " + Duration(double(*total - done) / *rate) + " left";
    }
    Show(text);
}

void ProgressLine::Show(const std::string& text) {
    if (!enabled_) return;
    lastDrawn_ = Clock::now();
    // Spaces over what a longer line before left.
    const std::size_t pad = shown_ > text.size() ? shown_ - text.size() : 0;
    std::fprintf(stderr, "\r%s%*s", text.c_str(), int(pad), "");
    if (pad > 0) std::fprintf(stderr, "\r%s", text.c_str());
    std::fflush(stderr);
    shown_ = text.size();
}

void ProgressLine::Clear() {
    if (!enabled_ || shown_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", int(shown_), "");
    std::fflush(stderr);
    shown_ = 0;
}

std::string Duration(double seconds) {
    const auto total = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

}  // namespace c64anim
