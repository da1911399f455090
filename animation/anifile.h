#pragma once
// Reading an animation file: a headerless sequence of 2048-byte frames (the
// layout is in converter/frameformat.h). The file is measured once when it is
// opened; each frame is read from the disk when it is asked for, so memory does
// not grow with the file. A file whose length is not a multiple of 2048 ends in
// a partial frame (a conversion run that stopped on an error): its whole frames
// are read, and the partial one is reported but never shown.
//
// Every frame holds zero in its padding, bytes 1000-1023 and 2024-2047, and
// any other file (a video, a picture) almost never does there: a file whose
// first or last frame, or the start of a frame at its end, holds anything else
// is refused as no animation file, and so is each later frame read that does.
#include <array>
#include <cstdint>
#include <string>

#include "animation/animationerror.h"
#include "converter/frameformat.h"
#include "io/uniquefd.h"

namespace animation {

// The 2048 bytes of one frame, as the file holds them.
using FrameBytes = std::array<std::uint8_t, tessaro::kFrameSize>;

class AniFile {
  public:
    // Opens `path` for reading. Throws AnimationError when it is a folder,
    // cannot be opened or measured, or is no animation file (see above); an
    // empty file opens, with no frames.
    explicit AniFile(const std::string& path);

    const std::string& Path() const { return path_; }
    // Whole frames in the file.
    std::int64_t FrameCount() const { return size_ / tessaro::kFrameSize; }
    // Bytes of the partial frame at the end of the file, 0 when there is none.
    std::int64_t PartialBytes() const { return size_ % tessaro::kFrameSize; }

    // Reads frame `index`, 0 <= index < FrameCount(). Throws AnimationError when
    // the read fails, the file has become shorter, or the frame is no animation
    // frame. Safe to call from several threads at once.
    void ReadFrame(std::int64_t index, FrameBytes& frame) const;

  private:
    // Reads the first `length` bytes of frame `index` (the partial frame's, for
    // index FrameCount()) and checks their padding.
    void Read(std::int64_t index, FrameBytes& frame, std::size_t length) const;

    std::string path_;
    platform::UniqueFd file_;
    std::int64_t size_ = 0;
};

// Throws AnimationError unless the animation holds at least one whole frame:
// an empty file, or one shorter than a frame, has nothing to show or export.
void CheckHasFrames(const AniFile& animation);

}  // namespace animation
