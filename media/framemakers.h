#pragma once
// The makers a FramePipeline runs for an AVI stream: frames made from their
// chunks alone by one reader a worker (uncompressed rows, intra-only codecs),
// or pictures decoded in order on the preparing thread and packed by the
// workers, each with a converter of its own.
#include <memory>

#include "media/chunkreader.h"
#include "media/decodedframesource.h"
#include "media/demuxer.h"
#include "media/framepipeline.h"

namespace platform {

// The chunk source of AVI stream `streamIndex`: uncompressed 24-bit rows read
// straight into the frame (RawChunkSource), else the chunks of an intra-only
// codec decoded one by one (ChunkDecodeSource); null when the stream's frames
// take the decoded path.
std::unique_ptr<ChunkFrameSource> OpenChunkFrameSource(const std::shared_ptr<Demuxer>& demuxer,
                                                       int streamIndex);

// `reader` and a copy of it for each further worker; `chunks` finds the chunks.
std::unique_ptr<FrameMaker> MakeChunkFrames(std::unique_ptr<AviChunks> chunks,
                                            std::unique_ptr<ChunkReader> reader, int workers);

std::unique_ptr<FrameMaker> MakeDecodedFrames(std::unique_ptr<DecodedFrameSource> source,
                                              int workers);

// The pipeline of AVI stream `streamIndex`'s frames, up to the end its header
// states (its start and length): from their chunks when each chunk makes its picture
// alone, else decoded in order. Null when FFmpeg has no decoder for it. Only
// the pipeline reads the demuxer while it lives.
std::unique_ptr<FramePipeline> OpenFramePipeline(const std::shared_ptr<Demuxer>& demuxer,
                                                 int streamIndex);
// The pipeline of the stream's frames from their chunks, by copies of
// `reader`, on no more than `maxThreads` threads (0: as many as are useful).
// Null when one thread is all it may take: the caller then reads itself.
std::unique_ptr<FramePipeline> OpenChunkPipeline(const std::shared_ptr<Demuxer>& demuxer,
                                                 int streamIndex, const ChunkReader& reader,
                                                 int maxThreads = 0);

}  // namespace platform
