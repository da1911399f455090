#include "pipeline/clipwindows.h"

#include <algorithm>
#include <utility>

namespace pipeline {

namespace {

// Frames a thread reads in turn before it moves on to its next block: after
// each block its decoder has decoded one frame ahead for nothing.
constexpr std::int64_t kBlockFrames = 16;

// A range shorter than this is read in turn: the threads' decoders would cost
// more to open than they save.
constexpr std::int64_t kFewestFramesShared = 4 * kBlockFrames;

// Threads that scale frames read in turn: at 1920 x 1080 a frame takes about
// as long to scale as four take to be decoded and converted.
constexpr int kMostScalingThreads = 4;

}  // namespace

ClipWindows::ClipWindows(std::unique_ptr<ClipFrames> frames, std::int32_t first,
                         const ResolvedRange& range, std::int32_t x, std::int32_t y, int threads)
    : ClipWindows(std::move(frames), first, range, x, y, colour::Framing::kWindow, 0, threads) {}

ClipWindows::ClipWindows(std::unique_ptr<ClipFrames> frames, std::int32_t first,
                         const ResolvedRange& range, colour::Framing framing,
                         platform::ColourValue pad, int threads)
    : ClipWindows(std::move(frames), first, range, 0, 0, framing, pad, threads) {}

ClipWindows::ClipWindows(std::unique_ptr<ClipFrames> frames, std::int32_t first,
                         const ResolvedRange& range, std::int32_t x, std::int32_t y,
                         colour::Framing framing, platform::ColourValue pad, int threads)
    : frames_(std::move(frames)),
      first_(first),
      range_(range),
      x_(x),
      y_(y),
      framing_(framing),
      handedOn_(first - 1) {
    const std::int64_t count = range.last ? std::int64_t{*range.last} - first + 1 : 0;
    const bool shared =
        threads >= 2 && frames_->FramesDecodeAlone() && count >= kFewestFramesShared;
    if (framing_ != colour::Framing::kWindow && !shared && threads >= 2) {
        // Frames scaled whole, read in turn: the threads take the frames one
        // after another through the one reader and scale them side by side.
        const int scaling = std::min(threads, kMostScalingThreads);
        scalers_.assign(std::size_t(scaling), colour::GridScaler(framing_, pad));
        wholes_.resize(std::size_t(scaling));
        nextFrame_ = first;
        slots_.resize(std::size_t(2 * scaling));
        workers_.reserve(std::size_t(scaling));
        for (int i = 0; i < scaling; ++i) workers_.emplace_back(&ClipWindows::ScaleWork, this, i);
        return;
    }
    if (framing_ != colour::Framing::kWindow)
        scalers_.assign(shared ? std::size_t(threads) : 1, colour::GridScaler(framing_, pad));
    if (!shared) return;
    // Each thread's own file and one-thread decoder, all opened here, so that
    // a clip that cannot be opened again fails before any thread starts.
    const std::string clip = frames_->Clip();
    frames_.reset();
    for (int i = 0; i < threads; ++i) readers_.push_back(std::make_unique<ClipFrames>(clip, 1));
    slots_.resize(static_cast<std::size_t>(2 * threads * kBlockFrames));
    workers_.reserve(readers_.size());
    for (std::size_t i = 0; i < readers_.size(); ++i)
        workers_.emplace_back(&ClipWindows::Work, this, i);
}

ClipWindows::~ClipWindows() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    freed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

bool ClipWindows::Read(std::int32_t index, FrameWindow& window) {
    if (workers_.empty()) return ReadOne(*frames_, 0, index, window);
    std::unique_lock lock(mutex_);
    Slot& slot = SlotOf(index);
    filled_.wait(lock, [&] { return slot.frame == index; });
    // The slot stays as it is until this frame is handed on.
    lock.unlock();
    const bool read = slot.read;
    const std::exception_ptr error = slot.error;
    if (read) window = slot.window;
    lock.lock();
    handedOn_ = index;
    lock.unlock();
    freed_.notify_all();
    if (error) std::rethrow_exception(error);
    return read;
}

bool ClipWindows::ReadOne(ClipFrames& frames, std::size_t reader, std::int32_t index,
                          FrameWindow& window) {
    if (framing_ == colour::Framing::kWindow) return frames.ReadWindow(index, x_, y_, window);
    return frames.ReadScaled(index, scalers_[reader], window);
}

void ClipWindows::ScaleWork(std::size_t worker) {
    WholeFrame& whole = wholes_[worker];
    const auto ahead = static_cast<std::int64_t>(slots_.size());
    for (;;) {
        std::int64_t frame = 0;
        bool read = false;
        std::exception_ptr error;
        {
            // The reads, one at a time in frame order.
            const std::lock_guard reading(readMutex_);
            frame = nextFrame_;
            if (readEnded_ || !range_.Includes(frame)) return;
            {
                std::unique_lock lock(mutex_);
                freed_.wait(lock, [&] { return stopping_ || frame - handedOn_ <= ahead; });
                if (stopping_) return;
            }
            ++nextFrame_;
            try {
                read = frames_->ReadWhole(static_cast<std::int32_t>(frame), whole);
            } catch (...) {
                error = std::current_exception();
            }
            // Nothing after a frame that fails is asked for.
            if (!read) readEnded_ = true;
        }
        Slot& slot = SlotOf(frame);
        if (read)
            ScaleWhole(*reinterpret_cast<const platform::BITMAPINFOHEADER*>(whole.packed.data()),
                       scalers_[worker], slot.window);
        {
            const std::lock_guard lock(mutex_);
            slot.read = read;
            slot.error = error;
            slot.frame = frame;
        }
        filled_.notify_all();
        if (!read) return;
    }
}

void ClipWindows::Work(std::size_t worker) {
    ClipFrames& frames = *readers_[worker];
    const auto threads = static_cast<std::int64_t>(readers_.size());
    const auto ahead = static_cast<std::int64_t>(slots_.size());
    for (auto block = static_cast<std::int64_t>(worker);; block += threads) {
        const std::int64_t start = first_ + block * kBlockFrames;
        for (std::int64_t frame = start; frame < start + kBlockFrames; ++frame) {
            if (!range_.Includes(frame)) return;
            {
                // Its slot is free once the frame a whole ring before it is handed on.
                std::unique_lock lock(mutex_);
                freed_.wait(lock, [&] { return stopping_ || frame - handedOn_ <= ahead; });
                if (stopping_) return;
            }
            Slot& slot = SlotOf(frame);
            bool read = false;
            std::exception_ptr error;
            try {
                read = ReadOne(frames, worker, static_cast<std::int32_t>(frame), slot.window);
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                slot.read = read;
                slot.error = error;
                slot.frame = frame;
            }
            filled_.notify_all();
            // Nothing after a frame that fails is asked for.
            if (!read) return;
        }
    }
}

}  // namespace pipeline
