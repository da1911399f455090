#include "pipeline/clipwindows.h"

#include <algorithm>
#include <stdexcept>
#include <string>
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
      origin_(first) {
    const std::int64_t count = range.last ? std::int64_t{*range.last} - first + 1 : 0;
    const bool shared =
        threads >= 2 && frames_->FramesDecodeAlone() && count >= kFewestFramesShared;
    if (framing_ != colour::Framing::kWindow && !shared && threads >= 2) {
        // Frames scaled whole, read in turn: the preparing thread reads the
        // frames one after another through the one reader and the workers
        // scale them side by side.
        const int scaling = std::min(threads, kMostScalingThreads);
        scalers_.assign(std::size_t(scaling), colour::GridScaler(framing_, pad));
        pool::Stages<Block> stages;
        stages.prepare = [this](std::int64_t block, Block& into) {
            into.read = 0;
            return frames_->ReadWhole(static_cast<std::int32_t>(StartOf(block)), into.whole);
        };
        stages.make = [this](int worker, std::int64_t, Block& into) {
            into.windows.resize(1);
            ScaleWhole(
                *reinterpret_cast<const platform::BITMAPINFOHEADER*>(into.whole.packed.data()),
                scalers_[std::size_t(worker)], into.windows[0]);
            into.read = 1;
            return true;
        };
        pool::Shape shape{.ahead = scaling, .workers = scaling, .failureEndsRun = true};
        if (range.last) shape.end = count;
        pool_ = std::make_unique<pool::OrderedPool<Block>>(shape, std::move(stages));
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
    blockFrames_ = kBlockFrames;
    pool::Stages<Block> stages;
    stages.make = [this](int worker, std::int64_t block, Block& into) {
        return ReadBlock(*readers_[std::size_t(worker)], std::size_t(worker), block, into);
    };
    pool_ = std::make_unique<pool::OrderedPool<Block>>(
        pool::Shape{.ahead = 2 * threads,
                    .workers = threads,
                    .end = (count + kBlockFrames - 1) / kBlockFrames,
                    .failureEndsRun = true},
        std::move(stages));
}

bool ClipWindows::Holds(std::int64_t index) const {
    if (held_ == nullptr || index < heldStart_) return false;
    const std::int64_t offset = index - heldStart_;
    return offset < held_->read || (offset == held_->read && !heldMade_);
}

bool ClipWindows::Read(std::int32_t index, FrameWindow& window) {
    if (index < first_ || !range_.Includes(index))
        throw std::out_of_range("frame " + std::to_string(index) + " is outside the range");
    if (!pool_) return ReadOne(*frames_, 0, index, window);
    if (!Holds(index)) {
        // The next block in order, or the reading anew from this frame on.
        std::int64_t block = block_ + 1;
        if (held_ == nullptr || !heldMade_ || index != StartOf(block)) {
            origin_ = index;
            block = 0;
        }
        const pool::Taken<Block> taken = pool_->Take(block);
        block_ = block;
        heldStart_ = StartOf(block);
        held_ = &taken.item;
        heldMade_ = taken.made;
        heldError_ = taken.error;
    }
    const std::int64_t offset = index - heldStart_;
    if (offset < held_->read) {
        window = held_->windows[static_cast<std::size_t>(offset)];
        return true;
    }
    if (heldError_) std::rethrow_exception(heldError_);
    return false;
}

bool ClipWindows::ReadOne(ClipFrames& frames, std::size_t reader, std::int32_t index,
                          FrameWindow& window) {
    if (framing_ == colour::Framing::kWindow) return frames.ReadWindow(index, x_, y_, window);
    return frames.ReadScaled(index, scalers_[reader], window);
}

bool ClipWindows::ReadBlock(ClipFrames& frames, std::size_t reader, std::int64_t block,
                            Block& into) {
    into.read = 0;
    into.windows.resize(static_cast<std::size_t>(blockFrames_));
    const std::int64_t start = StartOf(block);
    for (std::int64_t frame = start; frame < start + blockFrames_ && range_.Includes(frame);
         ++frame) {
        // Nothing after a frame that fails is read: the block ends there.
        if (!ReadOne(frames, reader, static_cast<std::int32_t>(frame),
                     into.windows[static_cast<std::size_t>(into.read)]))
            return false;
        ++into.read;
    }
    return true;
}

}  // namespace pipeline
