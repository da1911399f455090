#pragma once
// Frames of AVI streams whose every chunk makes its picture alone (uncompressed
// rows, intra-only codecs): a reader makes the packed frame of a chunk without
// any other, so that readers of one file, each on a thread of its own, make
// frames side by side (see FramePipeline).
#include <memory>

#include "media/avichunks.h"
#include "media/framesource.h"
#include "media/packedframe.h"

namespace platform {

class ChunkReader {
  public:
    virtual ~ChunkReader() = default;

    // The packed frame of `chunk`'s picture into `into`; false when the chunk
    // cannot be read or decoded.
    virtual bool ReadChunk(const AviChunk& chunk, PackedFrame* into) = 0;

    // A reader of its own for another thread.
    virtual std::unique_ptr<ChunkReader> Clone() const = 0;
};

// A source whose frames are read from their chunks, each alone.
class ChunkFrameSource : public FrameSource, public ChunkReader {};

}  // namespace platform
