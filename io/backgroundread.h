#pragma once
// Parts of a file read on a thread of its own, and the buffers that loads hand
// on to each other.
//
// A load that needs only some of a file's bytes at once reads those itself and
// starts a BackgroundRead of the rest as it returns. The rest is read within a
// millisecond of that: by the thread, or sooner by the first Wait(). So it is
// the file as it was at the load, whenever it is looked at, and nothing looked
// at later reads the file again (which by then may have been rewritten).
//
//   load:      read what is needed now ----> BackgroundRead::Start(rest)
//   later:     Wait() -> the bytes of each part, read at the load
//   replaced:  Abandon(buffer) -> the buffer becomes a spare once the thread
//              no longer reads into it; the next load takes it (TakeSpare)
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "io/uniquefd.h"

namespace platform {

// Bytes that one load hands on to the next, so that a run of loads reuses a
// few buffers instead of asking the heap for each file (which gives the pages
// back and takes them again, a fault per page).
struct ByteBuffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

// The spare buffer of the most bytes, or none.
ByteBuffer TakeSpare();

// Keeps `buffer` as a spare for a later load. Only the two largest spares are
// kept, and none over 64 MB: a file that large costs far more to read than its
// pages cost to fault in.
void KeepSpare(ByteBuffer buffer);

// `count` bytes of the file from offset `at`, read into `out`.
struct FilePart {
    std::int64_t at = 0;
    std::uint8_t* out = nullptr;
    std::int64_t count = 0;
};

class BackgroundRead {
  public:
    // Starts reading `parts` of `file`, which it closes once they are read. A
    // read given up within a millisecond reads nothing. The parts' memory must
    // stay until Wait() has returned or Abandon() has taken it over.
    static std::shared_ptr<BackgroundRead> Start(UniqueFd file, std::vector<FilePart> parts);

    // Waits until every part is read (reading them itself when the thread has
    // not taken them up yet), and gives how many bytes of each were: fewer
    // where the file ends, or where a read of it failed.
    std::span<const std::int64_t> Wait();

    // Gives the read up. `buffer`, which holds the parts' memory, becomes a
    // spare as soon as nothing is read into it any more: at once, or when the
    // thread has left the part it is reading.
    void Abandon(ByteBuffer buffer);

    BackgroundRead(UniqueFd file, std::vector<FilePart> parts);
    BackgroundRead(const BackgroundRead&) = delete;
    BackgroundRead& operator=(const BackgroundRead&) = delete;

  private:
    friend class BackgroundReader;
    enum class State { kQueued, kReading, kDone, kAbandoned };

    // Reads the parts, a piece at a time, until they are read or the read is
    // given up.
    void ReadParts();

    UniqueFd file_;
    std::vector<FilePart> parts_;
    std::vector<std::int64_t> got_;
    std::chrono::steady_clock::time_point started_;
    std::atomic<bool> stop_ = false;  // given up while being read
    // Guarded by the reader's lock.
    State state_ = State::kQueued;
    ByteBuffer orphan_;  // the buffer given up, until the reading stops
};

}  // namespace platform
