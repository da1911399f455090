#pragma once
// Frames of an AVI stream whose every chunk decodes alone: each frame's chunk
// is read from the file and decoded on its own by a decoder of one thread, so
// that decoders of one file, each on a thread of its own, decode frames side
// by side. Codecs whose pictures need nothing of the ones before: MJPEG, Ut
// Video, DV, ProRes, PNG and uncompressed rows of more than 8 bits. (FFV1 and
// Huffyuv can carry state from picture to picture, and palettised video its
// colour table in a chunk's side data: those go the decoded path.) A frame
// whose chunk is missing, cut off, that the decoder rejects or in which it
// meets damage cannot be read.
//
// A decoder's first picture sets how it takes the later ones: MJPEG takes a
// first picture much lower than the stream's header states for one field of
// an interlaced frame, and the next chunk it decodes for the other field. So
// each decoder decodes the stream's first picture before any other, as
// decoding from the start does: then a chunk decodes alike whichever chunk
// a decoder had before it (a clip joined from two of different sizes has
// pictures of both sizes, each as decoding from the start gives it).
#include <cstdint>
#include <memory>
#include <optional>

#include "media/avichunks.h"
#include "media/chunkreader.h"
#include "media/demuxer.h"
#include "media/framesource.h"
#include "media/pictureconverter.h"
#include "media/videodecoder.h"

namespace platform {

class ChunkDecodeSource final : public ChunkFrameSource {
  public:
    // The source for the stream, or null when its codec is none of the above,
    // or FFmpeg has no decoder for it.
    static std::unique_ptr<ChunkDecodeSource> Make(std::shared_ptr<Demuxer> demuxer,
                                                   int streamIndex);

    bool Read(std::int64_t frame, PackedFrame* into) override;
    bool ReadColours(std::int64_t frame, const FrameRect& rect, ColourRows out, std::int32_t* width,
                     std::int32_t* height) override;
    bool ReadChunk(const AviChunk& chunk, PackedFrame* into) override;
    std::unique_ptr<ChunkReader> Clone() const override;

  private:
    ChunkDecodeSource(std::shared_ptr<Demuxer> demuxer, int streamIndex, VideoDecoder decoder);

    // The chunk of frame `frame`.
    bool Locate(std::int64_t frame, AviChunk* chunk);
    // Decodes the chunk's picture into picture_; false when it cannot.
    bool Decode(const AviChunk& chunk);
    // Decodes the stream's first picture, when the index lists it.
    void DecodeFirst();

    std::shared_ptr<Demuxer> demuxer_;
    int streamIndex_;
    AviChunks chunks_;
    std::unique_ptr<DecodeErrors> errors_;  // of the chunks, as the decoder reports them
    CodecContextPtr codec_;
    PacketPtr packet_;
    FramePtr picture_;
    std::optional<std::int64_t> pictureChunk_;  // the chunk picture_ was decoded from
    PictureConverter converter_;
};

}  // namespace platform
