// The progress line's estimates: a rate only once it is known, and a batch's
// time left over every clip, those under way and those still to start.
#include "cli/estimate.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using c64anim::BatchSecondsLeft;
using c64anim::RateMeter;

TEST(RateMeter, KnowsTheRateOnlyFromTheFirstFrameOnAndAfterASecond) {
    const struct {
        std::string name;
        std::vector<std::pair<double, std::int64_t>> samples;  // seconds, frames done
        std::optional<double> rate;
    } cases[] = {
        {"nothing yet", {}, std::nullopt},
        {"no frame yet", {{0.5, 0}, {1.5, 0}}, std::nullopt},
        // A job that opens its clip for 3 s, then makes 100 frames a second:
        // the frames over the whole time would say 2 a second.
        {"slow start", {{3.0, 1}, {3.5, 51}, {4.2, 121}}, 100.0},
        {"within a second of the first frame", {{3.0, 1}, {3.5, 51}, {3.9, 91}}, std::nullopt},
        {"steady", {{0.01, 1}, {0.51, 51}, {2.01, 201}}, 100.0},
        {"no frame since the first", {{0.1, 7}, {2.0, 7}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RateMeter meter;
        for (const auto& [seconds, done] : c.samples) meter.Add(seconds, done);
        ASSERT_EQ(meter.Rate().has_value(), c.rate.has_value());
        if (c.rate) {
            EXPECT_NEAR(*meter.Rate(), *c.rate, 1e-9);
        }
    }
}

TEST(BatchSecondsLeft, CountsEveryClipAsTheSlotsFreeUp) {
    const struct {
        std::string name;
        std::vector<std::int64_t> running;  // frames left of each clip under way
        std::vector<std::int64_t> waiting;  // frames of each clip not started
        int parallel;
        double seconds;  // at 100 frames a second a clip
    } cases[] = {
        {"nothing left", {}, {}, 4, 0},
        // Three short clips are done; the long one runs on alone.
        {"a long clip runs on", {15000}, {}, 4, 150},
        {"two at once", {100, 300}, {}, 2, 3},
        // The waiting clip starts where the first place comes free (at 1 s).
        {"one waits", {100, 300}, {500}, 2, 6},
        {"one at a time", {100}, {200, 300}, 1, 6},
        {"more places than clips", {}, {200, 300}, 8, 3},
        {"in the order given", {}, {1000, 100, 100, 100}, 2, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(BatchSecondsLeft(c.running, c.waiting, c.parallel, 100.0), c.seconds, 1e-9);
    }
}

}  // namespace
