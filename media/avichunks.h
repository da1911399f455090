#pragma once
// The chunks of an AVI file's video stream in file order, numbered on the
// stream's time as FFmpeg's demuxer numbers them: chunk n carries frame n, the
// first one the stream's start (the header's dwStart, mostly 0). A chunk with data holds a picture;
// an empty chunk is a dropped frame, which repeats the picture before it. The list comes from the
// file's index (idx1, or the OpenDML indexes), complete from the start, or,
// for a file without one (a file cut short loses its index at the end), from
// one reading of every chunk (ReadTail), with the key chunks as the parser
// marks their packets (the index FFmpeg builds while reading marks them all).
// Empty chunks after the last one with data count as far as both the index
// and the stream's header reach; without an index they are known once the
// demuxer has read that far (ReadTail). A chunk the index lists with data that
// is not where it says (an entry of no size, see MendAviIndex) holds no
// picture that can be read.
#include <cstdint>
#include <optional>
#include <set>

#include "media/demuxer.h"
#include "media/ffmpegptr.h"

namespace platform {

struct AviChunk {
    std::int64_t number = 0;    // the chunk's frame number
    std::int64_t rank = 0;      // chunks with data before it
    std::int64_t position = 0;  // of its data in the file
    std::int64_t size = 0;      // of its data, as the file states it
    bool key = false;
};

class AviChunks {
  public:
    // The chunks of stream `streamIndex` of the AVI file `demuxer` reads.
    AviChunks(const Demuxer& demuxer, int streamIndex);

    enum class Find {
        kFound,       // the picture is in the chunk given
        kMissing,     // the frame is not in the file
        kNotYetRead,  // the file has no index, and reading has not got that far
    };
    // The chunk with the picture that frame `frame` shows: its own, or for a
    // dropped frame the last chunk with data before it. Missing when the frame
    // lies past the stream's last chunk, when a dropped frame has no picture
    // before it, and when the chunk's data runs past the end of the file.
    Find PictureFor(std::int64_t frame, AviChunk* chunk) const;

    // The chunk with data that the demuxer read as chunk `number`, with its
    // data at `position`: the one the index lists there (the demuxer counts
    // the chunks it reads, so past a chunk the index lists that is not in the
    // file its count runs behind), else the one of that number, if any.
    std::optional<AviChunk> ReadAs(std::int64_t number, std::int64_t position) const;

    // The chunk with data of that rank, and the key chunks at or before a
    // number and before a key chunk.
    std::optional<AviChunk> ByRank(std::int64_t rank) const;
    std::optional<AviChunk> KeyAtOrBefore(std::int64_t number) const;
    std::optional<AviChunk> KeyBefore(const AviChunk& key) const;
    // The first chunk with data, and the chunk with data of that number.
    std::optional<AviChunk> First() const { return ByRank(0); }
    std::optional<AviChunk> At(std::int64_t number) const;

    // Reading met chunk `number` (empty or not), or the stream's end.
    void Saw(std::int64_t number);
    void SawEnd();

    // Reads the chunks after the last listed one to the end of the stream, so
    // that trailing empty chunks are known; a file without an index is read
    // from its start. Leaves the demuxer anywhere.
    void ReadTail();

  private:
    std::optional<AviChunk> Entry(int index) const;

    AVFormatContext& format_;
    int streamIndex_;
    std::int64_t fileSize_;
    std::int64_t known_ = 0;  // chunks 0 ... known_ - 1 are known
    bool end_ = false;        // known_ is the number of chunks
    bool tailRead_ = false;
    bool indexed_;                        // the file has an index
    std::set<std::int64_t> scannedKeys_;  // without one: the key chunks, as read
};

}  // namespace platform
