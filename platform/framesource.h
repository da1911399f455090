#pragma once
// Where the frames of an AVI file's video stream come from: the raw-chunk path
// (RawChunkSource) or the decoded path (DecodedFrameSource).
#include <cstdint>

#include "platform/packedframe.h"

namespace platform {

class FrameSource {
  public:
    virtual ~FrameSource() = default;

    // Frame `frame`, counted from 0, into `into` (laid out anew; its previous
    // content does not matter). False, `into` then of no use, when the frame is
    // not in the file (past the last chunk, or cut off) or cannot be decoded.
    // The same frame gives the same picture whatever was read before it.
    virtual bool Read(std::int64_t frame, PackedFrame* into) = 0;
};

}  // namespace platform
