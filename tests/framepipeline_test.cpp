// The frame pipeline over a maker of numbered frames: what the pipeline makes
// of its maker's answers (a frame, a frame that cannot be read, one too large
// for memory, any other exception), of frames outside the clip, and of the
// frame the caller takes away. How the frames are made ahead and handed out
// in order is the ordered pool's (orderedpool_test.cpp).
#include "media/framepipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using platform::FrameWork;

// Frame n is a 4 x 1 frame whose first pixel holds n. Frames in `unreadable`
// are not ok once prepared, those in `tooLarge` throw std::bad_alloc (in Prepare
// when even, in Make when odd), those in `throwing` std::runtime_error.
class NumberingMaker final : public platform::FrameMaker {
  public:
    NumberingMaker(int workers, std::set<std::int64_t> unreadable, std::set<std::int64_t> tooLarge,
                   std::set<std::int64_t> throwing)
        : workers_(workers),
          unreadable_(std::move(unreadable)),
          tooLarge_(std::move(tooLarge)),
          throwing_(std::move(throwing)) {}

    void Prepare(FrameWork& work) override {
        if (tooLarge_.count(work.frame) != 0 && work.frame % 2 == 0) throw std::bad_alloc();
        work.ok = unreadable_.count(work.frame) == 0;
    }

    bool Make(int worker, FrameWork& work) override {
        EXPECT_LT(worker, std::max(workers_, 1));
        if (tooLarge_.count(work.frame) != 0) throw std::bad_alloc();
        if (throwing_.count(work.frame) != 0)
            throw std::runtime_error("frame " + std::to_string(work.frame));
        const bool reset = work.packed.Reset(4, 1, 24);
        if (reset) std::memcpy(work.packed.Rows().data(), &work.frame, 3);
        return reset;
    }

    int Workers() const override { return workers_; }

  private:
    int workers_;
    std::set<std::int64_t> unreadable_;
    std::set<std::int64_t> tooLarge_;
    std::set<std::int64_t> throwing_;
};

// The number a frame of the maker holds.
std::int64_t NumberOf(const platform::BITMAPINFOHEADER* header) {
    std::int64_t number = 0;
    std::memcpy(&number, reinterpret_cast<const std::uint8_t*>(header) + header->biSize, 3);
    return number;
}

class FramePipelineTest : public testing::TestWithParam<int> {};

TEST_P(FramePipelineTest, FramesUnreadableOrTooLargeAreNullAndOtherFailuresComeOutOfTheirGet) {
    constexpr std::int64_t kLength = 60;
    platform::FramePipeline pipeline(
        std::make_unique<NumberingMaker>(GetParam(), std::set<std::int64_t>{7, 8},
                                         std::set<std::int64_t>{20, 21},
                                         std::set<std::int64_t>{30}),
        4, kLength);
    for (std::int64_t i : {0, 1, 2, 7, 8, 9, 19, 20, 21, 22, 29, 30, 31, 59, 5, 6}) {
        SCOPED_TRACE(i);
        if (i == 30) {
            EXPECT_THROW(pipeline.Get(i), std::runtime_error);
            continue;
        }
        const platform::BITMAPINFOHEADER* header = pipeline.Get(i);
        if (i == 7 || i == 8 || i == 20 || i == 21) {
            EXPECT_EQ(header, nullptr);
            continue;
        }
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(NumberOf(header), i);
    }
    // Outside the clip: null, and the frames after it as before.
    EXPECT_EQ(pipeline.Get(kLength), nullptr);
    EXPECT_EQ(pipeline.Get(-1), nullptr);
    ASSERT_NE(pipeline.Get(40), nullptr);
    EXPECT_EQ(NumberOf(pipeline.Get(41)), 41);
}

// The frame the caller takes away is its own: the frames made after it go to
// other memory.
TEST_P(FramePipelineTest, AFrameTakenStaysWhileTheNextAreMade) {
    platform::FramePipeline pipeline(
        std::make_unique<NumberingMaker>(GetParam(), std::set<std::int64_t>{},
                                         std::set<std::int64_t>{}, std::set<std::int64_t>{}),
        4, 50);
    ASSERT_NE(pipeline.Get(0), nullptr);
    platform::PackedFrame kept;
    pipeline.Take(kept);
    for (std::int64_t i = 1; i < 12; ++i) {
        ASSERT_NE(pipeline.Get(i), nullptr);
        EXPECT_EQ(NumberOf(pipeline.Get(i)), i) << "the same frame again";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(NumberOf(kept.Header()), 0);
    // Destroyed with work under way: the threads end.
}

// Workers making frames side by side, one, and none (the caller makes each).
INSTANTIATE_TEST_SUITE_P(Workers, FramePipelineTest, testing::Values(3, 1, 0));

}  // namespace
