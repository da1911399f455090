#pragma once
// Frames made ahead of the caller on threads of their own and handed out in
// frame order, so that the caller writing frame i never waits for frame i + 1;
// the frames are the items of an ordered pool (pool/orderedpool.h):
//
//   preparing thread   frame after frame: what it needs (the chunk it lies in,
//                      or its decoded picture, decoded in order)
//   worker threads     the packed frames of prepared frames, several at once
//   caller             takes the frames in order; a frame out of that order
//                      starts the work anew from there
//
// At most `depth` frames are under way, and one more is the caller's, so
// memory does not grow with the clip.
// A frame comes out as the maker makes it, whatever was asked for before: a
// jump only changes where the preparing thread goes on from. Without threads
// to spare, the caller makes each frame itself.
#include <cstdint>
#include <memory>

#include "media/avichunks.h"
#include "media/ffmpegptr.h"
#include "media/packedframe.h"
#include "pool/orderedpool.h"

namespace platform {

// One frame on its way.
struct FrameWork {
    std::int64_t frame = 0;
    bool ok = false;   // the frame can be made (set by the preparing)
    AviChunk chunk;    // for frames made from their chunk alone
    FramePtr picture;  // for frames of the decoded path: the decoder's picture
    PackedFrame packed;
};

// What a pipeline runs.
class FrameMaker {
  public:
    virtual ~FrameMaker() = default;
    // On the preparing thread, frame after frame (in order from the frame a
    // run starts at): what frame work.frame needs; work.ok false when it
    // cannot be read.
    virtual void Prepare(FrameWork& work) = 0;
    // On worker `worker` (0 to Workers() - 1) for prepared work that is ok:
    // its packed frame into work.packed; false when it cannot be made.
    virtual bool Make(int worker, FrameWork& work) = 0;
    // How many workers the maker can serve at once.
    virtual int Workers() const = 0;
};

class FramePipeline {
  public:
    // Frames 0 to end - 1 (those the maker cannot read fail), the maker's
    // workers making them and at most `depth` (no fewer than the workers)
    // under way.
    FramePipeline(std::unique_ptr<FrameMaker> maker, int depth, std::int64_t end);
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Frame `frame`, or null when it cannot be read (or not held in memory);
    // the memory stays as it is until the next Get. Anything else the maker
    // throws comes out of the Get of its frame.
    const BITMAPINFOHEADER* Get(std::int64_t frame);
    // Swaps the frame last handed out into `into`, whose memory the pipeline
    // keeps for a frame to come: the caller then holds the frame as long as it
    // likes, without a copy.
    void Take(PackedFrame& into) {
        if (shown_ != nullptr) shown_->packed.Swap(into);
    }

  private:
    std::unique_ptr<FrameMaker> maker_;
    std::int64_t end_;
    // The frames under way: prepared in order on the pool's preparing thread,
    // made by its workers.
    pool::OrderedPool<FrameWork> pool_;
    FrameWork* shown_ = nullptr;  // the frame last handed out
};

}  // namespace platform
