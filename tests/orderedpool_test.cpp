// The ordered pool over a maker of numbered items that keeps count of what it
// has under way: items come out in order and as made whatever the order of
// asking, failures and exceptions stay with their item, no more than the
// pool's items ahead are ever under way, and each item begun is let go of once.
#include "pool/orderedpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Item {
    std::int64_t number = -1;  // the item it holds, once made
    bool released = true;
};

// Items numbered by the stages; those in `failing` are not made, those in
// `throwing` throw from the stage that begins them.
class CountingMaker {
  public:
    CountingMaker(bool prepared, int workers, std::set<std::int64_t> failing,
                  std::set<std::int64_t> throwing)
        : prepared_(prepared),
          workers_(workers),
          failing_(std::move(failing)),
          throwing_(std::move(throwing)) {}

    pool::Stages<Item> Stages() {
        pool::Stages<Item> stages;
        if (prepared_)
            stages.prepare = [this](std::int64_t number, Item& item) {
                Begin(number, item);
                return failing_.count(number) == 0;
            };
        stages.make = [this](int worker, std::int64_t number, Item& item) {
            EXPECT_LT(worker, std::max(workers_, 1));
            if (!prepared_) Begin(number, item);
            EXPECT_EQ(item.number, number) << "made as prepared";
            // Later items sometimes finish first.
            if (number % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
            return prepared_ || failing_.count(number) == 0;
        };
        stages.release = [this](Item& item) {
            EXPECT_FALSE(item.released) << item.number << " let go of twice";
            item.released = true;
            --underWay_;
            ++released_;
        };
        return stages;
    }

    int MostUnderWay() const { return mostUnderWay_; }
    std::int64_t Begun() const { return begun_; }
    std::int64_t Released() const { return released_; }
    std::int64_t HighestBegun() const { return highest_; }

  private:
    void Begin(std::int64_t number, Item& item) {
        EXPECT_TRUE(item.released) << "slot of " << number << " still under way";
        item.released = false;
        item.number = number;
        ++begun_;
        const int now = ++underWay_;
        int most = mostUnderWay_.load();
        while (now > most && !mostUnderWay_.compare_exchange_weak(most, now)) {
        }
        std::int64_t highest = highest_.load();
        while (number > highest && !highest_.compare_exchange_weak(highest, number)) {
        }
        if (throwing_.count(number) != 0)
            throw std::runtime_error("item " + std::to_string(number));
    }

    bool prepared_;
    int workers_;
    std::set<std::int64_t> failing_;
    std::set<std::int64_t> throwing_;
    std::atomic<int> underWay_{0};
    std::atomic<int> mostUnderWay_{0};
    std::atomic<std::int64_t> begun_{0};
    std::atomic<std::int64_t> released_{0};
    std::atomic<std::int64_t> highest_{-1};
};

struct PoolCase {
    const char* name;
    bool prepared;  // with a preparing stage
    int workers;
};

void PrintTo(const PoolCase& c, std::ostream* os) {
    *os << c.name;
}

class OrderedPoolTest : public testing::TestWithParam<PoolCase> {};

TEST_P(OrderedPoolTest, ItemsComeOutAsMadeInAnyOrderWithinTheItemsAhead) {
    constexpr int kAhead = 5;
    constexpr std::int64_t kEnd = 400;
    const std::set<std::int64_t> failing{7, 8, 250};
    const std::set<std::int64_t> throwing{20, 301};
    CountingMaker maker(GetParam().prepared, GetParam().workers, failing, throwing);
    {
        pool::OrderedPool<Item> pool(
            pool::Shape{.ahead = kAhead, .workers = GetParam().workers, .end = kEnd},
            maker.Stages());
        EXPECT_EQ(pool.Workers(), GetParam().workers);
        const auto check = [&](std::int64_t i) {
            SCOPED_TRACE(i);
            const pool::Taken<Item> taken = pool.Take(i);
            if (throwing.count(i) != 0) {
                EXPECT_FALSE(taken.made);
                ASSERT_TRUE(taken.error);
                try {
                    std::rethrow_exception(taken.error);
                } catch (const std::runtime_error& error) {
                    EXPECT_EQ(std::string(error.what()), "item " + std::to_string(i));
                }
                return;
            }
            EXPECT_FALSE(taken.error);
            EXPECT_EQ(taken.made, failing.count(i) == 0);
            EXPECT_EQ(taken.item.number, i);
            EXPECT_TRUE(taken.item.released) << "what only its making needed is let go of";
        };
        for (std::int64_t i = 0; i < 300; ++i) check(i);
        // Items under way never pass the items ahead, so memory does not grow
        // with the run.
        EXPECT_LE(maker.MostUnderWay(), kAhead);
        if (GetParam().workers >= 2) {
            EXPECT_GE(maker.MostUnderWay(), 2) << "items are made ahead";
        }
        // Jumps forward and back, the same item again, the items around a
        // failure, and on in order from a jump.
        for (std::int64_t i : {299, 10, 9, 9, 11, 7, 8, 399, 0, 1, 2, 300, 301, 302, 303}) check(i);
        EXPECT_THROW(pool.Take(kEnd), std::out_of_range);
        EXPECT_THROW(pool.Take(-1), std::out_of_range);
        // Destroyed with work under way: the threads end.
    }
    EXPECT_EQ(maker.Released(), maker.Begun()) << "each item begun is let go of once";
}

INSTANTIATE_TEST_SUITE_P(Shapes, OrderedPoolTest,
                         testing::Values(PoolCase{"prepared_three_workers", true, 3},
                                         PoolCase{"prepared_one_worker", true, 1},
                                         PoolCase{"unprepared_three_workers", false, 3},
                                         PoolCase{"unprepared_one_worker", false, 1},
                                         PoolCase{"on_the_taker", true, 0},
                                         PoolCase{"unprepared_on_the_taker", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The item taken last stays as it is while the items after it are made into
// the other slots, up to the items ahead, and the ring moves on by one item a
// Take.
TEST(OrderedPool, TheItemTakenStaysWhileTheItemsAheadAreMade) {
    constexpr int kAhead = 4;
    CountingMaker maker(true, 2, {}, {});
    pool::OrderedPool<Item> pool(pool::Shape{.ahead = kAhead, .workers = 2, .end = 100},
                                 maker.Stages());
    for (std::int64_t i = 0; i < 20; ++i) {
        const pool::Taken<Item> taken = pool.Take(i);
        // Wait until every item the ring has room for is begun: the ones up
        // to kAhead after this one.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (maker.HighestBegun() < i + kAhead && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        ASSERT_EQ(maker.HighestBegun(), i + kAhead) << "the ring has room for the items ahead";
        EXPECT_EQ(taken.item.number, i);
    }
    EXPECT_EQ(maker.HighestBegun(), 19 + kAhead) << "no item begun beyond the items ahead";
}

// With failureEndsRun, no item after one not made is begun, and taking one
// starts a new run there; an item that threw ends the run too.
TEST(OrderedPool, AFailureEndsTheRunWhereTheOptionSaysSo) {
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        CountingMaker maker(true, 3, throws ? std::set<std::int64_t>{} : std::set<std::int64_t>{12},
                            throws ? std::set<std::int64_t>{12} : std::set<std::int64_t>{});
        pool::OrderedPool<Item> pool(
            pool::Shape{.ahead = 6, .workers = 3, .end = 100, .failureEndsRun = true},
            maker.Stages());
        for (std::int64_t i = 0; i < 12; ++i) EXPECT_TRUE(pool.Take(i).made);
        const pool::Taken<Item> failed = pool.Take(12);
        EXPECT_FALSE(failed.made);
        EXPECT_EQ(bool(failed.error), throws);
        // The preparing thread begins items in order, so none after 12 was.
        EXPECT_EQ(maker.HighestBegun(), 12);
        for (std::int64_t i = 13; i < 30; ++i) {
            const pool::Taken<Item> taken = pool.Take(i);
            EXPECT_TRUE(taken.made);
            EXPECT_EQ(taken.item.number, i);
        }
    }
}

}  // namespace
