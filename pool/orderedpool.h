#pragma once
// Items made ahead of the one thread that takes them, on threads of their
// own, and handed out in order:
//
//   preparing thread   item after item, in order: what an item needs before
//                      it is made (a pool without that stage has no such
//                      thread: its workers begin the items, in order)
//   worker threads     the prepared items made, several at once, the earliest
//                      first
//   taker              takes the items in order; an item out of that order (a
//                      jump forward or back, or one past the item that ended
//                      a run) starts a new run from there, and the work of the
//                      old run is dropped as it ends
//
// Item n lives in slot n % slots of a ring: at most Shape::ahead items are
// under way or made ahead of the taker, which holds the item it took last
// until its next Take, so memory is that many items and one, however long
// the run. An item comes out with how its making went: made, not made (a
// stage said so), or what a stage threw. Each role waits on a signal of its
// own, so that a change wakes only a thread that can serve it. Without
// threads to spare (none asked for, or none to be had) the taker makes each
// item itself.
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace pool {

// What a pool's items go through. The stages run on the pool's threads, at
// once for different items: what they share is theirs to guard.
template <class Item>
struct Stages {
    // On the preparing thread, item after item in order from the item a run
    // starts at: what item `number` needs before it is made; false when it
    // cannot be made. Unset: the items go to the workers as they are.
    std::function<bool(std::int64_t number, Item& item)> prepare;
    // On worker `worker` (0 to the workers - 1; 0 on the taker's thread when
    // there are none): item `number` made; false when it cannot be.
    std::function<bool(int worker, std::int64_t number, Item& item)> make;
    // Once an item that was begun is made, or dropped before it was: lets go
    // of what only its making needed. Unset: nothing to let go of.
    std::function<void(Item& item)> release;
};

struct Shape {
    int ahead = 1;    // items under way or made ahead of the taker at most (at least 1)
    int workers = 0;  // threads making items side by side (0: the taker makes each)
    std::int64_t end = std::numeric_limits<std::int64_t>::max();  // the items: 0 to end - 1
    // An item not made ends its run: no item after it is begun, and taking
    // one starts a new run there.
    bool failureEndsRun = false;
};

// The ring under an OrderedPool: the slots, the threads and their signals,
// for items it knows by their slot.
class Ring {
  public:
    struct Steps {
        std::function<bool(std::int64_t number, std::size_t slot)> prepare;  // may be unset
        std::function<bool(int worker, std::int64_t number, std::size_t slot)> make;
        std::function<void(std::size_t slot)> release;  // may be unset
    };
    struct Outcome {
        std::size_t slot = 0;
        bool made = false;
        std::exception_ptr error;
    };

    Ring(const Shape& shape, Steps steps);
    // Ends the threads once the stages under way return, and lets go of what
    // the items prepared and never made hold.
    ~Ring();
    Ring(const Ring&) = delete;
    Ring& operator=(const Ring&) = delete;

    // The slots of a ring of that shape: its items ahead, and the taker's.
    static std::size_t SlotsFor(const Shape& shape) {
        return static_cast<std::size_t>(std::max(shape.ahead, 1)) + 1;
    }
    int Workers() const { return threads_.empty() ? 0 : workerCount_; }
    // Item `number` (std::out_of_range outside 0 to end - 1), once made.
    Outcome Take(std::int64_t number);

  private:
    enum class State { kFree, kPreparing, kPrepared, kMaking, kDone, kHeld };
    struct Slot {
        State state = State::kFree;
        std::int64_t number = 0;
        std::uint64_t run = 0;  // the run the item belongs to
        bool made = false;
        std::exception_ptr error;
    };
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::size_t SlotOf(std::int64_t number) const {
        return static_cast<std::size_t>(number % static_cast<std::int64_t>(slots_.size()));
    }
    // Whether the next item of the run can be begun, and beginning it.
    bool CanBegin() const;
    std::size_t Begin(State state);
    // The slot of an item for a worker to make, now its (kNone: none yet).
    std::size_t FindWork();
    // The slot free again, and its signal to the role that begins items.
    void Free(std::size_t slot);
    // Wakes the thread that begins items: the preparing thread, or a worker.
    void NotifyBeginner();
    // How the slot's item ended, told the taker.
    void Done(std::size_t slot, bool made, std::exception_ptr error);
    // A new run from item `number` on.
    void Restart(std::int64_t number);
    // The stages of the slot's item on this thread.
    Outcome MakeHere(std::int64_t number);
    void Prepare();
    void Work(int worker);
    void Stop();

    Steps steps_;
    int workerCount_;
    std::int64_t ahead_;
    std::int64_t end_;
    bool failureEndsRun_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable preparer_;  // a slot is free or a run starts: the preparing thread
    std::condition_variable workers_;   // an item to make (or, unprepared, to begin): a worker
    std::condition_variable taker_;     // an item is done: the taker
    std::uint64_t run_ = 0;             // counts the runs
    bool started_ = false;
    bool ended_ = false;        // an item not made ended the run (failureEndsRun)
    std::int64_t taken_ = 0;    // the item the taker takes next
    std::int64_t next_ = 0;     // the item to begin next
    std::int64_t toMake_ = 0;   // the earliest item a worker may find prepared
    std::size_t held_ = kNone;  // the taker's slot
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

// An item handed out, the taker's until its next Take.
template <class Item>
struct Taken {
    Item& item;
    bool made;                 // every stage said it was made
    std::exception_ptr error;  // what a stage threw; made is false then
};

template <class Item>
class OrderedPool {
  public:
    OrderedPool(const Shape& shape, Stages<Item> stages)
        : stages_(std::move(stages)), items_(Ring::SlotsFor(shape)), ring_(shape, RingSteps()) {}

    // Threads making items (0: the taker makes each itself).
    int Workers() const { return ring_.Workers(); }
    // Item `number` once made, the taker's until its next Take: in order from
    // the first taken, or a new run from here. Throws std::out_of_range for a
    // number outside the pool's items.
    Taken<Item> Take(std::int64_t number) {
        const Ring::Outcome outcome = ring_.Take(number);
        return {items_[outcome.slot], outcome.made, outcome.error};
    }

  private:
    Ring::Steps RingSteps() {
        Ring::Steps steps;
        if (stages_.prepare)
            steps.prepare = [this](std::int64_t number, std::size_t slot) {
                return stages_.prepare(number, items_[slot]);
            };
        steps.make = [this](int worker, std::int64_t number, std::size_t slot) {
            return stages_.make(worker, number, items_[slot]);
        };
        if (stages_.release)
            steps.release = [this](std::size_t slot) { stages_.release(items_[slot]); };
        return steps;
    }

    Stages<Item> stages_;
    std::vector<Item> items_;  // one a slot
    Ring ring_;                // last: its threads end before the items go
};

}  // namespace pool
