#pragma once
// Where FFmpeg reads a clip from: a regular file through our own descriptor, or
// bytes in memory. Besides FFmpeg's sequential reads through the I/O context,
// each reads byte ranges straight into the caller's memory, at any position
// and from any thread (the raw-chunk path reads its rows this way).
#include <sys/uio.h>

#include <cstdint>
#include <memory>
#include <span>

#include "media/ffmpegptr.h"

namespace platform {

class MediaInput {
  public:
    virtual ~MediaInput() = default;
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // The I/O context through which a demuxer reads the input.
    AVIOContext* Io() const { return io_.get(); }

    // The input's size in bytes, taken when it was opened.
    std::int64_t Size() const { return size_; }

    // Reads the pieces from `position` on, one after another. False unless
    // every byte of them lies in the input and was read.
    virtual bool ReadAt(std::int64_t position, std::span<const iovec> pieces) const = 0;

    // The file's descriptor, or -1 for bytes in memory.
    virtual int Descriptor() const { return -1; }

  protected:
    explicit MediaInput(std::int64_t size) : size_(size) {}
    // Makes the I/O context; false when memory runs out.
    bool MakeIo(int (*read)(void*, std::uint8_t*, int),
                std::int64_t (*seek)(void*, std::int64_t, int));

  private:
    IoContextPtr io_;
    std::int64_t size_;
};

// The regular file at `path`; null when the path is null or empty, names no
// file, or names a FIFO, a device or a folder (the open never waits).
std::unique_ptr<MediaInput> OpenFileInput(const char* path);

// Bytes in memory, which must outlive the input.
std::unique_ptr<MediaInput> OpenMemoryInput(std::span<const std::uint8_t> bytes);

}  // namespace platform
