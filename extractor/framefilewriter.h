#pragma once
// The frame files of an extraction, written side by side. The run hands its
// frames over in frame order, and a few threads write them, each file whole
// by one thread, while the run reads the frames after them:
//
//   caller    Write(n), Write(n + 1) ...: the frame moves into a slot, without
//             a copy, and the slot's memory of an earlier frame goes back
//   writers   the earliest frame waiting: its file created new and written;
//             a file that exists already only once every frame before it is
//             written, so that no file a run in frame order leaves alone is
//             touched
//   frontier  every frame before it is written: its slot is free again
//
// The files appear in any order, but a run ends as a run writing them one
// after another would end. At the first failure the writers finish the frames
// before it and start no others; the files made for the failed frame and the
// frames after it are removed, and from there every frame is written on the
// caller's thread, one after another, as such a run writes it. The failure
// reported is the one that run meets, and what stays on disk is what it
// leaves: the frames before the failed one complete, that one as its write
// left it, nothing after it.
//
// At most Slots() frames are held, so the memory is that many frames.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "media/packedframe.h"

namespace kelvado {

// The writers an extraction takes: as many as make it faster, no more than
// the cores.
int FrameFileWriters();

// Why a frame file could not be written.
struct FrameFileFailure {
    std::int32_t frame = 0;
    bool isClip = false;  // the file is the clip itself (see FrameFileOfClip)
    int osError = 0;      // why the file could not be created
};

class FrameFileWriter {
  public:
    // Files FrameFileName(prefix, n), written by `threads` threads; with none
    // (or none to be had), on the caller's own. A frame file that is
    // the file `clip` (when given) is never written: that frame fails.
    FrameFileWriter(std::string prefix, int threads, std::string clip = {});
    // Stop() when the run did not end by a failure or Finish().
    ~FrameFileWriter();
    FrameFileWriter(const FrameFileWriter&) = delete;
    FrameFileWriter& operator=(const FrameFileWriter&) = delete;

    // Hands over frame `number`, the one after the frame handed over before
    // (the first: any). `frame` holds it, and gets memory to read the next
    // frame into. False when a frame up to this one cannot be created, or is
    // the clip (Failure() says which and why); platform::FileException when
    // one cannot be written. Either way the writer takes no more frames.
    bool Write(std::int32_t number, platform::PackedFrame& frame);
    // Waits until every frame handed over is written; true, or false and
    // throws as Write.
    bool Finish();
    // Ends the run where it stands: waits for the writes under way, starts no
    // other, and removes the files made for frames after the last frame whose
    // files before it are all written. Returns that frame's number (the first
    // frame not written; 0 when none was handed over).
    std::int64_t Stop();

    const FrameFileFailure& Failure() const { return failure_; }
    // Frames held at most.
    int Slots() const { return static_cast<int>(slots_.size()); }

  private:
    enum class State { kFree, kFilled, kWriting, kWritten, kFailed };
    struct Slot {
        platform::PackedFrame frame;
        std::int64_t number = 0;
        State state = State::kFree;
        bool created = false;  // its file was made new for it
    };

    Slot& SlotOf(std::int64_t number) {
        return slots_[static_cast<std::size_t>(number % static_cast<std::int64_t>(slots_.size()))];
    }
    // The writers' loop.
    void Work();
    // On a writer, unlocked: the slot's file created and written; false when
    // that failed or the slot went back to wait (its turn never came).
    bool WriteSlot(Slot& slot, std::unique_lock<std::mutex>& lock);
    // After a failure: waits for the writers, removes what they made for the
    // failed frame and after it, and writes those frames here in turn.
    bool WriteOnFromFailure();
    // Frame `number` written here, as a run in frame order writes it.
    bool WriteHere(std::int64_t number, const platform::PackedFrame& frame);
    // Ends the writers' threads.
    void Join();

    std::string prefix_;
    std::string clip_;
    std::vector<Slot> slots_;
    FrameFileFailure failure_;

    // The caller, the writers and the writers waiting for their turn each wait
    // on a signal of their own.
    std::mutex mutex_;
    std::condition_variable filled_;  // a frame to write, or the end: the writers
    std::condition_variable done_;    // a slot freed, a failure, all written: the caller
    std::condition_variable turn_;    // the frontier moved: a writer holding a file that exists
    bool started_ = false;
    std::int64_t next_ = 0;               // the number handed over next
    std::int64_t frontier_ = 0;           // every frame before it is written
    std::optional<std::int64_t> failed_;  // the earliest frame a writer failed on
    bool stopping_ = false;               // no frame is started any more
    int writing_ = 0;                     // frames taken by writers, not yet back
    bool quit_ = false;
    bool inTurn_ = false;     // frames are written here, one after another
    bool ended_ = false;      // Finish(), Stop() or a failure has ended the run
    bool failedOut_ = false;  // by a failure
    std::vector<std::thread> threads_;
};

}  // namespace kelvado
