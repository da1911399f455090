#pragma once
// How many chunks an AVI file's index lists for one stream, empty ones
// included. FFmpeg's demuxer numbers a stream's chunks by their place in the
// index but keeps only the chunks with data, so a run of empty chunks at the
// end of a stream (the dropped frames ffmpeg's own AVI muxer writes after the
// last picture of a clip with B-frames) leaves no trace in what it gives.
//
// The count comes from the OpenDML indexes when the stream's header list has
// one (`indx`, pointing at the `ix##` chunks of every RIFF part), otherwise
// from the legacy `idx1` at the end of the first RIFF part, as the demuxer
// chooses. Palette changes (`##pc`) are not chunks of the stream's frames.
#include <cstdint>
#include <optional>

#include "platform/mediainput.h"

namespace platform {

// The count for stream `stream` (its place among the file's `strl` lists);
// none when the file has no index for it or the index cannot be read. Reads
// at most the file's headers and its index.
std::optional<std::int64_t> ListedAviChunks(const MediaInput& input, int stream);

}  // namespace platform
