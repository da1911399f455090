#pragma once
// The windows of a range of a clip's frames at one position, frame after frame:
// read in turn through the clip's ClipFrames, or, for an AVI file whose frames
// decode alone (uncompressed or intra-only video such as MJPEG, whose decoder
// uses one core), by several threads at once, each through a ClipFrames of its
// own with a one-thread decoder, and handed on in frame order. A frame's window
// does not depend on the frames read before it, so both give the same windows.
//
// The threads take blocks of kBlockFrames frames in turn and run at most two
// blocks each ahead of the frame handed on last (a ring of windows, 16 KB
// each), so memory does not grow with the range.
//
// Frames scaled whole (ClipFrames::ReadScaled) of a clip read in turn go
// through its one ClipFrames, read one after another by a few threads that
// each scale the frame they read while the next one reads the next frame:
// each thread holds one whole frame, and at most two windows a thread wait
// to be handed on.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pipeline/clipframes.h"
#include "pipeline/framerange.h"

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
    // Stops the threads.
    ~ClipWindows();
    ClipWindows(const ClipWindows&) = delete;
    ClipWindows& operator=(const ClipWindows&) = delete;

    // Threads reading frames (0: read in turn by the caller).
    int Threads() const { return static_cast<int>(workers_.size()); }
    // The clip, as one of the readers has it open.
    const ClipFrames& Frames() const { return frames_ ? *frames_ : *readers_.front(); }

    // The window of frame `index`, the first frame or the one after the last
    // asked for. False past the clip's end; throws what ClipFrames::ReadWindow
    // throws for that frame.
    bool Read(std::int32_t index, FrameWindow& window);

  private:
    // A frame read ahead: its window, or that it is past the end, or what its
    // read threw.
    struct Slot {
        std::int64_t frame = -1;  // the frame it holds; -1 none yet
        bool read = false;
        std::exception_ptr error;
        FrameWindow window;
    };

    // What the constructors share: the window at (x, y) or the frame scaled.
    ClipWindows(std::unique_ptr<ClipFrames> frames, std::int32_t first, const ResolvedRange& range,
                std::int32_t x, std::int32_t y, colour::Framing framing, platform::ColourValue pad,
                int threads);
    // Frame `index` through `frames` by reader `reader` (its scaler), as the
    // run reads it.
    bool ReadOne(ClipFrames& frames, std::size_t reader, std::int32_t index, FrameWindow& window);
    // Thread `worker` of the frames scaled whole, read in turn.
    void ScaleWork(std::size_t worker);
    // Thread `worker` reads blocks worker, worker + threads, ... through its
    // own reader.
    void Work(std::size_t worker);
    Slot& SlotOf(std::int64_t frame) {
        return slots_[static_cast<std::size_t>(frame) % slots_.size()];
    }

    std::unique_ptr<ClipFrames> frames_;  // read in turn, without threads
    std::int32_t first_;
    ResolvedRange range_;
    std::int32_t x_;
    std::int32_t y_;
    colour::Framing framing_;
    std::vector<colour::GridScaler> scalers_;  // a reader (or scaling thread) each, when scaled
    // The frames scaled whole, read in turn: each scaling thread's frame, and
    // the next frame to read, which the one holding readMutex_ reads.
    std::vector<WholeFrame> wholes_;
    std::mutex readMutex_;
    std::int64_t nextFrame_ = 0;
    bool readEnded_ = false;

    std::vector<std::unique_ptr<ClipFrames>> readers_;  // one a thread, made before the threads
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable filled_;  // a slot got its frame
    std::condition_variable freed_;   // a frame was handed on
    std::int64_t handedOn_;           // the last frame Read gave
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace pipeline
