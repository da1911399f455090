#pragma once
// Frames of a video stream of any container FFmpeg reads (MP4, MKV, MOV, WebM,
// GIF ...), counted from 0 in display order: frame n is the stream's n-th
// picture. No picture is repeated or left out for its timestamp, so a clip of
// variable frame rate gives each of its pictures once, in order, however long
// each is shown.
//
// Numbering. Each packet of the stream is a picture, its timestamp its place
// in display order: a picture's number counts the packets with an earlier
// timestamp. The decoder gives a picture only once every packet shown before
// it has been sent, so the count is whole then. A packet the decoder makes no
// picture of keeps its number (that frame cannot be read), and so do the
// frames after it; a packet the file cuts off is not decoded. Packets the
// container marks to be left out (before an MP4 edit list's start) are no
// pictures of the clip. A picture counted after a packet whose picture has not
// come waits for it a few pictures (the decoder's reorder depth): when it
// comes after all, the stream's timestamps are not its order, and from then on
// its pictures are numbered as they come, as are those of a stream whose
// packets carry no timestamps.
//
// Damage. A picture in which the decoder met damage cannot be read, nor can
// the pictures decoded after it up to the next key picture, which may depend
// on it, nor the leading pictures after that key (shown before it). Which
// they are follows from what the decoder logs of each packet (DecodeErrors)
// and the packets' order, which the timing of its threads does not change;
// by the time a picture comes, every packet decoded before it has been logged.
//
// The end. When the file ends early (CutShort), the decoder gives what it
// holds although packets shown before some of it never came: of that, only
// pictures that follow on from the one before without a gap (by the packets'
// durations) are given, and the frames from the first gap on cannot be read.
//
// Reading on from a frame decodes on. A frame before the one last read, or far
// after it, is reached from the nearest key picture whose number is known (a
// key picture gets its number when decoding passes it), or else by decoding
// from the start: either way it is the picture that decoding from the start
// gives it. Key pictures are found again by their timestamps; a stream whose
// key pictures have none is always decoded from the start to go back.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "media/demuxer.h"
#include "media/framesource.h"
#include "media/pictureconverter.h"
#include "media/videodecoder.h"

namespace platform {

class StreamFrameSource final : public FrameSource {
  public:
    // The source for the stream, its decoder with `threads` threads (0: as
    // many as the codec finds useful), or null when FFmpeg has no decoder for it.
    static std::unique_ptr<StreamFrameSource> Make(std::shared_ptr<Demuxer> demuxer,
                                                   int streamIndex, int threads = 0);

    bool Read(std::int64_t frame, PackedFrame* into) override;
    bool ReadColours(std::int64_t frame, const FrameRect& rect, ColourRows out, std::int32_t* width,
                     std::int32_t* height) override;

    // How many pictures the stream has, once decoding has reached its end.
    std::optional<std::int64_t> Count() const { return count_; }
    // Whether decoding found the file cut short: it ends inside the stream's
    // last packet (the demuxer marks a packet it reads only in part, as an MP4
    // or MOV file cut short gives), before its container's structure does
    // (Matroska, WebM: Demuxer::EndsEarly), or reading it failed. Pictures of
    // the stream past those given are then missing, not past its end.
    bool CutShort() const { return cutShort_; }

  private:
    StreamFrameSource(std::shared_ptr<Demuxer> demuxer, int streamIndex, VideoDecoder decoder);

    // Makes current_ frame `frame`'s picture; false when the stream has no
    // such picture, or cannot be decoded that far.
    bool Reach(std::int64_t frame);
    // Decodes from the stream's start, or from the key picture of frame `key`.
    bool Restart(std::optional<std::int64_t> key);
    // A picture as it came, numbered by the timestamps and by the order.
    struct Held {
        FramePtr frame;
        std::int64_t timestamp = 0;
        std::int64_t number = 0;   // by the timestamps
        std::int64_t inOrder = 0;  // by the order the pictures came
        bool broken = false;       // it may hold damage
    };

    // The next picture into current_, numbered; false at the end of the stream.
    bool Next();
    // The next picture from the decoder into held_; false at the end.
    bool Decoded();
    // Counts the packet, the `index`-th one decoded, when it is a picture of
    // the clip.
    void Sent(const AVPacket& packet, std::int64_t index);
    // The picture of timestamp `timestamp` that has just come, numbered, or
    // none when it has no place.
    std::optional<Held> Place(std::int64_t timestamp);
    // Whether the picture of the packet decoded `index`-th, of timestamp
    // `timestamp`, depends on a packet whose decoding met damage.
    bool Broken(std::int64_t index, std::int64_t timestamp);
    // Drops what no picture still to come needs of the key packets and damage.
    void Forget();

    std::shared_ptr<Demuxer> demuxer_;
    int streamIndex_;
    std::unique_ptr<DecodeErrors> errors_;  // before the codec, which reports into it
    CodecContextPtr codec_;
    PacketPtr packet_;
    FramePtr decoded_;  // what the decoder gives, before it is known to be a picture of use
    FramePtr current_;
    PictureConverter converter_;
    std::optional<std::int64_t> currentFrame_;  // the number of current_'s picture
    std::int64_t next_ = 0;                     // the number of the next picture to come
    // Decoding went on from the picture of this number (0: the stream's start)
    // and, after a jump to a key picture, from its timestamp.
    std::int64_t first_ = 0;
    std::optional<std::int64_t> floor_;
    // The packets sent since then that no picture has come after yet, by
    // their timestamps, and how many have.
    struct Sending {
        std::int64_t duration = 0;
        std::int64_t index = 0;  // in decoding order, from 0
    };
    std::multimap<std::int64_t, Sending> sent_;
    std::int64_t counted_ = 0;
    std::int64_t placed_ = 0;  // the number after the last picture's by the timestamps
    std::int64_t came_ = 0;    // pictures come
    // Pictures that came and wait, and the timestamps counted before them
    // whose pictures have not come (see Next); pictures come since the first.
    std::deque<Held> held_;
    std::set<std::int64_t> holes_;
    std::int64_t sinceHoles_ = 0;
    // A hole's picture came after a later one: the stream's timestamps are not
    // its pictures' order (ffmpeg -fflags +genpts over an AVI file with
    // B-frames gives timestamps in decoding order), so its pictures are
    // numbered in the order they come.
    bool inOrder_ = false;
    std::int64_t sentCount_ = 0;  // packets of the stream read since then
    // The key packets among them still of use (index -> timestamp), and
    // those whose decoding met damage.
    std::map<std::int64_t, std::int64_t> keyPackets_;
    std::set<std::int64_t> damaged_;
    // Where the last picture given ends, when its duration is known (before
    // the first: the stream's start).
    std::optional<std::int64_t> expected_;
    bool gap_ = false;  // after an early end, a picture came that does not follow on
    bool draining_ = false;
    bool ended_ = false;
    bool lastPartial_ = false;  // the stream's last packet read was read in part
    bool cutShort_ = false;
    // After a jump to a key picture: its timestamp, until it comes.
    std::optional<std::int64_t> awaited_;
    std::map<std::int64_t, std::int64_t> keys_;  // frame number -> timestamp
    std::optional<std::int64_t> count_;
};

}  // namespace platform
