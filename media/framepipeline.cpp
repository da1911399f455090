#include "media/framepipeline.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

namespace platform {

FramePipeline::FramePipeline(std::unique_ptr<FrameMaker> maker, int depth, std::int64_t end)
    : maker_(std::move(maker)), end_(end) {
    const int workers = maker_->Workers();
    slots_.resize(static_cast<std::size_t>(std::max(depth, workers)));
    try {
        threads_.emplace_back([this] { Prepare(); });
        for (int worker = 0; worker < workers; ++worker)
            threads_.emplace_back([this, worker] { Work(worker); });
    } catch (const std::system_error&) {
        // No threads to spare: the caller makes the frames itself.
        Stop();
    }
}

FramePipeline::~FramePipeline() {
    Stop();
}

void FramePipeline::Stop() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    freed_.notify_all();
    prepared_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

const BITMAPINFOHEADER* FramePipeline::MakeHere(std::int64_t frame) {
    FrameWork& work = slots_[0].work;
    work.frame = frame;
    work.ok = false;
    maker_->Prepare(work);
    const bool made = work.ok && maker_->Make(0, work);
    work.picture.reset();
    if (!made) return nullptr;
    shown_.Swap(work.packed);
    return shown_.Header();
}

const BITMAPINFOHEADER* FramePipeline::Get(std::int64_t frame) {
    if (frame < 0 || frame >= end_) return nullptr;
    if (threads_.empty()) return MakeHere(frame);
    std::unique_lock lock(mutex_);
    if (!started_ || frame != given_) {
        // A new run from this frame on; work of the old one is dropped as it ends.
        ++run_;
        started_ = true;
        given_ = next_ = frame;
        for (Slot& slot : slots_)
            if (slot.state == State::kPrepared || slot.state == State::kDone) {
                slot.state = State::kFree;
                slot.work.picture.reset();
            }
        freed_.notify_one();
    }
    Slot& slot = slots_[static_cast<std::size_t>(frame % static_cast<std::int64_t>(slots_.size()))];
    made_.wait(lock, [&] {
        return slot.state == State::kDone && slot.run == run_ && slot.work.frame == frame;
    });
    const bool made = slot.made;
    if (made) shown_.Swap(slot.work.packed);
    slot.state = State::kFree;
    given_ = frame + 1;
    freed_.notify_one();
    return made ? shown_.Header() : nullptr;
}

void FramePipeline::Prepare() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot* slot = nullptr;
        freed_.wait(lock, [&] {
            if (quit_) return true;
            if (!started_ || next_ >= end_ ||
                next_ >= given_ + static_cast<std::int64_t>(slots_.size()))
                return false;
            slot =
                &slots_[static_cast<std::size_t>(next_ % static_cast<std::int64_t>(slots_.size()))];
            return slot->state == State::kFree;
        });
        if (quit_) return;
        const std::uint64_t run = run_;
        slot->state = State::kPreparing;
        slot->run = run;
        FrameWork& work = slot->work;
        work.frame = next_;
        work.ok = false;
        lock.unlock();
        try {
            maker_->Prepare(work);
        } catch (const std::bad_alloc&) {
            work.ok = false;  // a frame too large for memory cannot be read
        }
        lock.lock();
        if (run == run_) {
            slot->state = State::kPrepared;
            ++next_;
            prepared_.notify_one();
        } else {
            slot->state = State::kFree;  // for this thread's next turn
            work.picture.reset();
        }
    }
}

void FramePipeline::Work(int worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot* slot = nullptr;
        prepared_.wait(lock, [&] {
            if (quit_) return true;
            // The earliest prepared frame first, so that frames are done in order.
            for (Slot& candidate : slots_)
                if (candidate.state == State::kPrepared &&
                    (slot == nullptr || candidate.work.frame < slot->work.frame))
                    slot = &candidate;
            return slot != nullptr;
        });
        if (quit_) return;
        const std::uint64_t run = slot->run;
        slot->state = State::kMaking;
        FrameWork& work = slot->work;
        lock.unlock();
        bool made = false;
        try {
            made = work.ok && maker_->Make(worker, work);
        } catch (const std::bad_alloc&) {
            made = false;
        }
        work.picture.reset();
        lock.lock();
        if (run == run_) {
            slot->state = State::kDone;
            slot->made = made;
            made_.notify_one();
        } else {
            slot->state = State::kFree;
            freed_.notify_one();
        }
    }
}

}  // namespace platform
