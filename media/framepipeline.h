#pragma once
// Frames made ahead of the caller on threads of their own and handed out in
// frame order, so that the caller writing frame i never waits for frame i + 1:
//
//   preparing thread   frame after frame: what it needs (the chunk it lies in,
//                      or its decoded picture, decoded in order)
//   worker threads     the packed frames of prepared frames, several at once
//   caller             takes the frames in order; a frame out of that order
//                      starts the work anew from there
//
// At most `depth` frames are under way, so memory does not grow with the clip.
// A frame comes out as the maker makes it, whatever was asked for before: a
// jump only changes where the preparing thread goes on from. Without threads
// to spare, the caller makes each frame itself.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "media/avichunks.h"
#include "media/ffmpegptr.h"
#include "media/packedframe.h"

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
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Frame `frame`, or null when it cannot be read; the memory stays as it is
    // until the next Get.
    const BITMAPINFOHEADER* Get(std::int64_t frame);
    // Swaps the frame last handed out into `into`, whose memory the pipeline
    // keeps for a frame to come: the caller then holds the frame as long as it
    // likes, without a copy.
    void Take(PackedFrame& into) { shown_.Swap(into); }

  private:
    enum class State { kFree, kPreparing, kPrepared, kMaking, kDone };
    struct Slot {
        FrameWork work;
        State state = State::kFree;
        std::uint64_t run = 0;  // the run the work belongs to
        bool made = false;
    };

    void Prepare();
    void Work(int worker);
    // Ends the threads.
    void Stop();
    // Makes frame `frame` on the caller's thread (no threads to spare).
    const BITMAPINFOHEADER* MakeHere(std::int64_t frame);

    std::unique_ptr<FrameMaker> maker_;
    std::int64_t end_;
    std::vector<Slot> slots_;
    PackedFrame shown_;  // the frame last handed out

    // Each kind of thread waits on a signal of its own, so that a change wakes
    // only the thread it can serve.
    std::mutex mutex_;
    std::condition_variable freed_;     // a slot is free, or the caller moved on: the preparer
    std::condition_variable prepared_;  // a frame is prepared: a worker
    std::condition_variable made_;      // a frame is done: the caller
    std::uint64_t run_ = 0;             // counts the starts anew
    bool started_ = false;
    std::int64_t given_ = 0;  // the frame the caller takes next
    std::int64_t next_ = 0;   // the frame to prepare next
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace platform
