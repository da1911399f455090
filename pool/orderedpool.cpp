#include "pool/orderedpool.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace pool {

Ring::Ring(const Shape& shape, Steps steps)
    : steps_(std::move(steps)),
      workerCount_(std::max(shape.workers, 0)),
      ahead_(std::max(shape.ahead, 1)),
      end_(shape.end),
      failureEndsRun_(shape.failureEndsRun),
      slots_(SlotsFor(shape)) {
    if (workerCount_ == 0) return;
    try {
        if (steps_.prepare) threads_.emplace_back([this] { Prepare(); });
        for (int worker = 0; worker < workerCount_; ++worker)
            threads_.emplace_back([this, worker] { Work(worker); });
    } catch (const std::system_error&) {
        // No threads to spare: the taker makes the items itself.
        Stop();
    }
}

Ring::~Ring() {
    Stop();
}

void Ring::Stop() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    preparer_.notify_all();
    workers_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    // What items prepared and never made hold goes too.
    if (steps_.release)
        for (std::size_t slot = 0; slot < slots_.size(); ++slot)
            if (slots_[slot].state == State::kPrepared) {
                steps_.release(slot);
                slots_[slot].state = State::kFree;
            }
}

Ring::Outcome Ring::Take(std::int64_t number) {
    if (number < 0 || number >= end_)
        throw std::out_of_range("item " + std::to_string(number) + " is none of the pool's");
    if (threads_.empty()) return MakeHere(number);
    std::unique_lock lock(mutex_);
    // The item taken last is let go of; its slot is the one for the item
    // that taking this one lets be begun.
    if (held_ != kNone) {
        slots_[held_].state = State::kFree;
        held_ = kNone;
    }
    if (!started_ || number != taken_ || (ended_ && number >= next_)) Restart(number);
    const std::size_t slot = SlotOf(number);
    Slot& item = slots_[slot];
    taker_.wait(lock, [&] {
        return item.state == State::kDone && item.run == run_ && item.number == number;
    });
    item.state = State::kHeld;
    held_ = slot;
    taken_ = number + 1;
    NotifyBeginner();
    return {slot, item.made, item.error};
}

Ring::Outcome Ring::MakeHere(std::int64_t number) {
    Outcome outcome;
    try {
        outcome.made = (!steps_.prepare || steps_.prepare(number, 0)) && steps_.make(0, number, 0);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    if (steps_.release) steps_.release(0);
    return outcome;
}

void Ring::Restart(std::int64_t number) {
    ++run_;
    started_ = true;
    ended_ = false;
    taken_ = next_ = toMake_ = number;
    // Work of the old run under way frees its slot when it ends.
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        Slot& item = slots_[slot];
        if (item.state == State::kPrepared && steps_.release) steps_.release(slot);
        if (item.state == State::kPrepared || item.state == State::kDone) item.state = State::kFree;
    }
    if (steps_.prepare)
        preparer_.notify_one();
    else
        workers_.notify_all();  // each may begin an item
}

bool Ring::CanBegin() const {
    return started_ && !ended_ && next_ < end_ && next_ - taken_ < ahead_ &&
           slots_[SlotOf(next_)].state == State::kFree;
}

std::size_t Ring::Begin(State state) {
    const std::size_t slot = SlotOf(next_);
    slots_[slot] = Slot{state, next_, run_, false, nullptr};
    ++next_;
    return slot;
}

void Ring::Free(std::size_t slot) {
    slots_[slot].state = State::kFree;
    NotifyBeginner();
}

void Ring::NotifyBeginner() {
    if (steps_.prepare)
        preparer_.notify_one();
    else
        workers_.notify_one();
}

void Ring::Done(std::size_t slot, bool made, std::exception_ptr error) {
    Slot& item = slots_[slot];
    item.state = State::kDone;
    item.made = made;
    item.error = std::move(error);
    if (!made && failureEndsRun_) ended_ = true;
    taker_.notify_one();
}

std::size_t Ring::FindWork() {
    if (!steps_.prepare) return CanBegin() ? Begin(State::kMaking) : kNone;
    // Items are prepared in order: those from toMake_ to next_ are prepared,
    // or being prepared, or done already (not made in preparing, or taken).
    for (; toMake_ < next_; ++toMake_) {
        const std::size_t slot = SlotOf(toMake_);
        Slot& item = slots_[slot];
        if (item.run != run_ || item.number != toMake_) continue;
        if (item.state == State::kPreparing) return kNone;
        if (item.state == State::kPrepared) {
            item.state = State::kMaking;
            ++toMake_;
            return slot;
        }
    }
    return kNone;
}

void Ring::Prepare() {
    std::unique_lock lock(mutex_);
    for (;;) {
        preparer_.wait(lock, [&] { return quit_ || CanBegin(); });
        if (quit_) return;
        const std::size_t slot = Begin(State::kPreparing);
        const std::int64_t number = slots_[slot].number;
        const std::uint64_t run = run_;
        lock.unlock();
        bool prepared = false;
        std::exception_ptr error;
        try {
            prepared = steps_.prepare(number, slot);
        } catch (...) {
            error = std::current_exception();
        }
        if (!prepared && steps_.release) steps_.release(slot);
        lock.lock();
        if (run != run_) {
            if (prepared && steps_.release) steps_.release(slot);
            slots_[slot].state = State::kFree;  // for this thread's next turn
        } else if (prepared) {
            slots_[slot].state = State::kPrepared;
            workers_.notify_one();
        } else {
            Done(slot, false, std::move(error));
        }
    }
}

void Ring::Work(int worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::size_t slot = kNone;
        workers_.wait(lock, [&] { return quit_ || (slot = FindWork()) != kNone; });
        if (quit_) return;
        const std::int64_t number = slots_[slot].number;
        const std::uint64_t run = slots_[slot].run;
        lock.unlock();
        bool made = false;
        std::exception_ptr error;
        try {
            made = steps_.make(worker, number, slot);
        } catch (...) {
            error = std::current_exception();
        }
        if (steps_.release) steps_.release(slot);
        lock.lock();
        if (run != run_)
            Free(slot);  // the old run's: its slot goes to the new one
        else
            Done(slot, made, std::move(error));
    }
}

}  // namespace pool
