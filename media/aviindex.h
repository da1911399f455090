#pragma once
// What an AVI file's headers and index say of one stream beyond what FFmpeg's
// demuxer gives of them:
//
// - How many chunks the index lists for the stream, empty ones included. The
//   demuxer numbers a stream's chunks by their place in the index but keeps
//   only the chunks with data, so a run of empty chunks at the end of a stream
//   (the dropped frames ffmpeg's own AVI muxer writes after the last picture
//   of a clip with B-frames) leaves no trace in what it gives.
// - The stream's start (the stream header's dwStart): the demuxer numbers the
//   chunks from it, chunk n of the stream being frame dwStart + n, and states
//   nothing of it otherwise.
// - The entries the demuxer leaves out of its index although they list a
//   chunk with data: those whose size it refuses (above 0x3FFFFFFF bytes, a
//   damaged entry). Its numbering still counts them, so their frames would
//   look like dropped frames repeating the picture before them (MendAviIndex).
//
// The index is the OpenDML one when the stream's header list has one (`indx`,
// pointing at the `ix##` chunks of every RIFF part), otherwise the legacy
// `idx1` at the end of the first RIFF part, as the demuxer chooses. Palette
// changes (`##pc`) are not chunks of the stream's frames.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/mediainput.h"

namespace platform {

// The chunk count for stream `stream` (its place among the file's `strl`
// lists); none when the file has no index for it or the index cannot be read.
// Reads at most the file's headers and its index.
std::optional<std::int64_t> ListedAviChunks(const MediaInput& input, int stream);

// The stream header's dwStart, 0 when it cannot be read.
std::int64_t AviStreamStart(const MediaInput& input, int stream);

// Puts into the demuxer's index of each video stream of `format` (an AVI file
// read from `input`) the entries it left out for their size, and mends those
// whose size runs past the end of the file. An entry whose place holds the
// stream's chunk header, with a size that fits the file, takes that chunk:
// the chunk's own header is what the demuxer reads it by. Any other becomes
// an entry of no size, which the demuxer never makes itself (it lists only
// chunks with data): a chunk the index lists that is not where it says, whose
// frame cannot be read (see AviChunks).
void MendAviIndex(const MediaInput& input, AVFormatContext& format);

// The colour tables of a stream of 8 bits or fewer whose palette changes: the
// table of its format header (strf), changed from each palette change chunk
// (`##pc`: first entry, count, then red, green, blue and a flag byte each) on.
// The demuxer gives a change only with the chunk read after it, so a decoder
// that starts anywhere else keeps the palette it had; a chunk's own palette
// comes from here instead.
class AviPalettes {
  public:
    // Entries 0xAARRGGBB, as a packet's palette side data holds them.
    using Palette = std::array<std::uint32_t, 256>;

    // None when the stream's legacy index (idx1) lists no palette change; an
    // OpenDML index lists none.
    static std::optional<AviPalettes> Read(const MediaInput& input, int stream);

    // The palette of the chunk whose header is at `header` in the file.
    Palette At(std::int64_t header) const;

  private:
    struct Change {
        std::int64_t header = 0;  // of the palette change chunk
        std::uint8_t first = 0;
        std::vector<std::uint32_t> colours;
    };

    Palette base_{};
    std::vector<Change> changes_;  // in file order
};

}  // namespace platform
