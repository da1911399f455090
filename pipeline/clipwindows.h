#pragma once
// The windows of a range of a clip's frames at one position, frame after frame:
// read in turn through the clip's ClipFrames, or, for an AVI file whose frames
// decode alone (uncompressed or intra-only video such as MJPEG, whose decoder
// uses one core), by several threads at once, each through a ClipFrames of its
// own with a one-thread decoder, and handed on in frame order. A frame's window
// does not depend on the frames read before it, so both give the same windows.
//
// The threads take blocks of kBlockFrames frames in turn, and at most two blocks a
// thread (a ring of windows, 16 KB each) are read ahead of the one handed on
// last, so memory does not grow with the range.
//
// Frames scaled whole (ClipFrames::ReadScaled) of a clip read in turn go
// through its one ClipFrames: a preparing thread reads them one after another
// and a few threads scale them side by side, a frame each under way.
//
// Either way the blocks are the items of an ordered pool (pool/orderedpool.h):
// a frame asked for out of order starts the reading anew there, and what a
// frame's read threw comes out of the Read of that frame.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "pipeline/clipframes.h"
#include "pipeline/framerange.h"
#include "pool/orderedpool.h"

namespace pipeline {

class ClipWindows {
  public:
    // Frames `first` to `range.last` (to the clip's end when unset) of the clip
    // `frames` reads, each at (x, y); up to `threads` threads read them.
    ClipWindows(std::unique_ptr<ClipFrames> frames, std::int32_t first, const ResolvedRange& range,
                std::int32_t x, std::int32_t y, int threads);
    // The same, each frame whole scaled onto the cells (ClipFrames::ReadScaled)
    // by `framing` (kFit or kFill) with `pad`.
    ClipWindows(std::unique_ptr<ClipFrames> frames, std::int32_t first, const ResolvedRange& range,
                colour::Framing framing, platform::ColourValue pad, int threads);
    ClipWindows(const ClipWindows&) = delete;
    ClipWindows& operator=(const ClipWindows&) = delete;

    // Threads reading frames (0: read in turn by the caller).
    int Threads() const { return pool_ ? pool_->Workers() : 0; }
    // The clip, as one of the readers has it open.
    const ClipFrames& Frames() const { return frames_ ? *frames_ : *readers_.front(); }

    // The window of frame `index`, from `first` to the range's last frame
    // (std::out_of_range for any other): in frame order, or the reading starts
    // anew there. False past the clip's end; throws what ClipFrames::ReadWindow
    // throws for that frame.
    bool Read(std::int32_t index, FrameWindow& window);

  private:
    // Consecutive frames read ahead (a block of them where the threads each
    // have a reader, one frame otherwise): the windows read, from the first
    // on, up to the first frame that failed; and the frame read whole when
    // it is scaled on a thread.
    struct Block {
        std::vector<FrameWindow> windows;
        std::int32_t read = 0;
        WholeFrame whole;
    };

    // What the constructors share: the window at (x, y) or the frame scaled.
    ClipWindows(std::unique_ptr<ClipFrames> frames, std::int32_t first, const ResolvedRange& range,
                std::int32_t x, std::int32_t y, colour::Framing framing, platform::ColourValue pad,
                int threads);
    // Frame `index` through `frames` by reader `reader` (its scaler), as the
    // run reads it.
    bool ReadOne(ClipFrames& frames, std::size_t reader, std::int32_t index, FrameWindow& window);
    // Block `block`'s frames in turn through `frames` by reader `reader`, up
    // to the first that fails; false (or what its read threw) for that one.
    bool ReadBlock(ClipFrames& frames, std::size_t reader, std::int64_t block, Block& into);
    // The first frame of the pool's block `block` in the run under way.
    std::int64_t StartOf(std::int64_t block) const { return origin_ + block * blockFrames_; }
    // Whether frame `index` is one the held block read or the one it failed at.
    bool Holds(std::int64_t index) const;

    std::unique_ptr<ClipFrames> frames_;  // read in turn, or by the preparing thread
    std::int32_t first_;
    ResolvedRange range_;
    std::int32_t x_;
    std::int32_t y_;
    colour::Framing framing_;
    std::vector<colour::GridScaler> scalers_;  // a reader (or scaling thread) each, when scaled
    std::vector<std::unique_ptr<ClipFrames>> readers_;  // one a thread, made before the threads
    std::int64_t blockFrames_ = 1;
    // The frame block 0 of the pool's run starts at: the first frame, or where
    // the reading started anew. Threads still on a run that was dropped read
    // it too, for blocks no one takes.
    std::atomic<std::int64_t> origin_;
    // The blocks, read ahead and handed on in order (none when read in turn);
    // after what its threads read, so that they end first.
    std::unique_ptr<pool::OrderedPool<Block>> pool_;
    // The block handed on last, whose other frames are read from it.
    std::int64_t block_ = -1;
    std::int64_t heldStart_ = 0;
    const Block* held_ = nullptr;
    bool heldMade_ = false;
    std::exception_ptr heldError_;
};

}  // namespace pipeline
