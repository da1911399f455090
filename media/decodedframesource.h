#pragma once
// Frames of an AVI file's video stream through FFmpeg's decoder for its codec.
//
// Numbering. Chunk n of the stream carries frame n (AviChunks), and the k-th
// picture in display order shows in the k-th chunk with data. Each packet goes
// to the decoder with its chunk number as timestamp, which comes back with the
// picture decoded from that chunk; pictures leave the decoder in display order.
// The picture of chunk t is the k-th, for
//
//   k = (chunks with data before t)
//     + (pictures of later chunks that came out before it)
//     - (pictures of earlier chunks still to come),
//
// and pictures of earlier chunks still to come are at most the decoder's
// reorder depth (0 for a codec without B-frames); those beyond it never come
// (the decoder dropped them). So a picture's place follows from the pictures
// around it, never from how many came before: after a jump to a key chunk the
// count needs no history. A jump goes to the key chunk before the one at or
// before the target, and the pictures of the chunks between are passed over
// (leading pictures of an open group of pictures there lack their references):
// the target and its neighbours are decoded exactly as when decoding from the
// start. The answer for a frame does not depend on what was read before it.
//
// A frame cannot be read when its picture does not come (its chunk is missing
// or cut off, the decoder rejects or drops it) or comes marked as damaged (the
// decoder concealed damage: H.264, MPEG-4), nor, with a codec that predicts
// from earlier pictures, when it comes from a later chunk than such a picture
// and after the last key chunk's picture before it (it may depend on the
// damaged one) or, with B-frames, from one of the few chunks before a lost one
// whose pictures may show after it (its place is then uncertain).
//
// What a frame gives does not depend on the timing of the decoder's threads,
// only on the pictures it gives, in their order, and on the damage it logs of
// each chunk (DecodeErrors): a concealed picture's pixels, its marks and when
// the decoder reports a failure do depend on it. So a picture is handed on
// only once the decoder is done with every chunk that decides about it (those
// before it, and the few after it whose pictures may show before it); those
// that come meanwhile wait their turn.
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "media/avichunks.h"
#include "media/aviindex.h"
#include "media/demuxer.h"
#include "media/framesource.h"
#include "media/pictureconverter.h"
#include "media/videodecoder.h"

namespace platform {

class DecodedFrameSource final : public FrameSource {
  public:
    // The source for the stream, its decoder with `threads` threads (0: as
    // many as the codec finds useful), or null when FFmpeg has no decoder for it.
    static std::unique_ptr<DecodedFrameSource> Make(std::shared_ptr<Demuxer> demuxer,
                                                    int streamIndex, int threads = 0);

    bool Read(std::int64_t frame, PackedFrame* into) override;
    bool ReadColours(std::int64_t frame, const FrameRect& rect, ColourRows out, std::int32_t* width,
                     std::int32_t* height) override;
    // Frame `frame`'s picture as the decoder gave it, referenced into
    // `picture`, for the packed frame to be made elsewhere; false as Read is.
    bool PictureOf(std::int64_t frame, AVFrame* picture);

  private:
    // Makes current_ the picture of frame `frame`; false when it cannot be read.
    bool ReachFrame(std::int64_t frame);
    // A picture as it left the decoder.
    struct Picture {
        FramePtr frame;
        std::int64_t chunk = -1;  // the chunk it was decoded from, -1 unknown
        std::int64_t rank = -1;   // its place in display order, -1 unknown
        bool broken = false;      // damaged, or depends on a picture that is
        // The chunk of the last key picture that came before it or is it: it
        // depends on no earlier chunk.
        std::int64_t clearFrom = std::numeric_limits<std::int64_t>::min();
    };

    DecodedFrameSource(std::shared_ptr<Demuxer> demuxer, int streamIndex, VideoDecoder decoder);

    // Makes current_ the picture of `target`; false when it cannot be read.
    bool Reach(const AviChunk& target);
    // Repositions the demuxer at chunk `from` and empties the decoder; ranks
    // are known for pictures of chunks from `trusted` on.
    bool SeekTo(const AviChunk& from, std::int64_t trusted);
    // The next picture in display order into `next`, once settled, and
    // whether it is broken; false at the stream's end.
    bool NextPicture(Picture* next);
    // Whether all that decides about `picture` is known.
    bool Settled(const Picture& picture) const;
    // Whether a settled picture is broken.
    void Judge(Picture* picture);
    // The same from the decoder itself, past the picture decoded ahead.
    bool Decode(Picture* next);
    // Reads the stream's next chunk with data and sends it to the decoder;
    // false at the end of the stream.
    bool SendNextPacket();
    // Places a picture that has just come: its rank, and whether it is broken.
    void Place(Picture* picture);
    // The picture of `chunk` will never come.
    void Lost(std::int64_t chunk);
    // Chunks before a lost one whose pictures may show after it.
    std::int64_t Span() const;

    std::shared_ptr<Demuxer> demuxer_;
    int streamIndex_;
    AviChunks chunks_;
    std::unique_ptr<DecodeErrors> errors_;  // of the chunks, as the decoder reports them
    CodecContextPtr codec_;
    PacketPtr packet_;
    bool reorders_;
    bool intraOnly_;
    PictureConverter converter_;
    // The colour tables of a stream whose palette changes, for each chunk sent.
    std::optional<AviPalettes> palettes_;

    // The picture last reached, or the one after a frame that failed.
    Picture current_;
    // The pictures after current_ that have come, not yet settled or handed
    // on; at least one is decoded while current_ is converted, so that the
    // decoder's threads have the next packet meanwhile.
    std::deque<Picture> ahead_;
    bool positioned_ = true;        // decoding on gives the pictures after the last one
    bool draining_ = false;         // the demuxer is at the end; the decoder gives what is left
    bool ended_ = false;            // the decoder has given all it will
    std::int64_t lastRead_ = -1;    // chunk number of the last packet read
    std::int64_t passedRank_ = -1;  // rank of the last chunk with data read
    std::int64_t lastRank_ = -1;    // rank of the last picture placed
    // Pictures of chunks from this one on have ranks.
    std::int64_t trusted_ = std::numeric_limits<std::int64_t>::min();
    // The key chunk decoding started from after a jump (its leading pictures
    // are meant to go), and the last key chunk whose picture came.
    std::int64_t from_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t keyOut_ = std::numeric_limits<std::int64_t>::min();
    // The latest chunk whose picture came: the decoder is done with it and
    // every chunk before it.
    std::int64_t finished_ = std::numeric_limits<std::int64_t>::min();
    std::set<std::int64_t> pending_;  // chunks sent whose pictures have not come
    std::set<std::int64_t> out_;      // chunks whose pictures came, as far as still of use
    // Chunks whose pictures are lost (of a codec that predicts from earlier
    // pictures), and whose decoding met damage, as far as still of use.
    std::set<std::int64_t> lost_;
    std::set<std::int64_t> damaged_;
    // How many chunks later than a picture's own one a picture showing before it
    // has come from, at most so far.
    std::int64_t reorderSpan_ = 0;
};

}  // namespace platform
