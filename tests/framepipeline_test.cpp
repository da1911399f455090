// The frame pipeline over a maker of numbered frames that keeps count of what
// it has under way: frames come out in order and as made whatever the order of
// asking, failures stay with their frame, and no more than the pipeline's depth
// is ever under way.
#include "media/framepipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using platform::FrameWork;

// Frame n is a 4 x 1 frame whose first pixel holds n; frames in `failing`
// cannot be made. Counts the frames prepared and not yet made.
class CountingMaker final : public platform::FrameMaker {
  public:
    CountingMaker(int workers, std::set<std::int64_t> failing, std::atomic<int>* underWay,
                  std::atomic<int>* mostUnderWay)
        : workers_(workers),
          failing_(std::move(failing)),
          underWay_(underWay),
          mostUnderWay_(mostUnderWay) {}

    void Prepare(FrameWork& work) override {
        const int now = ++*underWay_;
        int most = mostUnderWay_->load();
        while (now > most && !mostUnderWay_->compare_exchange_weak(most, now)) {
        }
        work.ok = failing_.count(work.frame) == 0;
        if (!work.ok) --*underWay_;
    }

    bool Make(int worker, FrameWork& work) override {
        EXPECT_LT(worker, workers_);
        // Later frames sometimes finish first.
        if (work.frame % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const bool reset = work.packed.Reset(4, 1, 24);
        if (reset) std::memcpy(work.packed.Rows().data(), &work.frame, 3);
        --*underWay_;
        return reset;
    }

    int Workers() const override { return workers_; }

  private:
    int workers_;
    std::set<std::int64_t> failing_;
    std::atomic<int>* underWay_;
    std::atomic<int>* mostUnderWay_;
};

// The number a frame of the maker holds.
std::int64_t NumberOf(const platform::BITMAPINFOHEADER* header) {
    std::int64_t number = 0;
    std::memcpy(&number, reinterpret_cast<const std::uint8_t*>(header) + header->biSize, 3);
    return number;
}

TEST(FramePipeline, FramesComeOutAsMadeInAnyOrderWithinTheDepth) {
    constexpr int kWorkers = 3;
    constexpr int kDepth = 5;
    constexpr std::int64_t kLength = 400;
    std::atomic<int> underWay{0};
    std::atomic<int> mostUnderWay{0};
    platform::FramePipeline pipeline(
        std::make_unique<CountingMaker>(kWorkers, std::set<std::int64_t>{7, 8, 250}, &underWay,
                                        &mostUnderWay),
        kDepth, kLength);
    const auto check = [&](std::int64_t i) {
        SCOPED_TRACE(i);
        const platform::BITMAPINFOHEADER* header = pipeline.Get(i);
        if (i == 7 || i == 8 || i == 250) {
            EXPECT_EQ(header, nullptr);
            return;
        }
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(NumberOf(header), i);
    };
    for (std::int64_t i = 0; i < 300; ++i) check(i);
    // Frames under way never pass the depth, so memory does not grow with the
    // clip. (A jump drops frames made ahead unseen by the maker's count.)
    EXPECT_LE(mostUnderWay.load(), kDepth);
    EXPECT_GE(mostUnderWay.load(), 2) << "frames are made ahead";
    for (std::int64_t i : {299, 10, 9, 11, 7, 399, 0}) check(i);
    EXPECT_EQ(pipeline.Get(kLength), nullptr);
    EXPECT_EQ(pipeline.Get(-1), nullptr);
}

TEST(FramePipeline, AFrameHandedOutStaysWhileTheNextAreMade) {
    std::atomic<int> underWay{0};
    std::atomic<int> mostUnderWay{0};
    platform::FramePipeline pipeline(
        std::make_unique<CountingMaker>(2, std::set<std::int64_t>{}, &underWay, &mostUnderWay), 4,
        50);
    const platform::BITMAPINFOHEADER* first = pipeline.Get(0);
    ASSERT_NE(first, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(NumberOf(first), 0);
    // Destroyed with work under way: the threads end.
}

}  // namespace
