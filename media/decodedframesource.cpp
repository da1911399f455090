#include "media/decodedframesource.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "media/videodecoder.h"

namespace platform {

namespace {

// A target passed among pictures without a rank is looked for once more from
// a key chunk further back.
constexpr int kReachAttempts = 2;

// Gives `packet` the palette its chunk is shown with, in place of any the
// demuxer gave it; false when there is no memory for it.
bool SetPalette(AVPacket* packet, const AviPalettes::Palette& palette) {
    std::uint8_t* data = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (data == nullptr) return false;
    std::memcpy(data, palette.data(), AVPALETTE_SIZE);
    return true;
}

}  // namespace

DecodedFrameSource::DecodedFrameSource(std::shared_ptr<Demuxer> demuxer, int streamIndex,
                                       VideoDecoder decoder)
    : demuxer_(std::move(demuxer)),
      streamIndex_(streamIndex),
      chunks_(*demuxer_, streamIndex),
      errors_(std::move(decoder.errors)),
      codec_(std::move(decoder.codec)),
      packet_(av_packet_alloc_unique()),
      reorders_(decoder.reorders),
      intraOnly_(decoder.intraOnly) {
    if (demuxer_->format->streams[streamIndex_]->codecpar->bits_per_coded_sample <= 8)
        palettes_ = AviPalettes::Read(*demuxer_->input, streamIndex_);
}

std::unique_ptr<DecodedFrameSource> DecodedFrameSource::Make(std::shared_ptr<Demuxer> demuxer,
                                                             int streamIndex, int threads) {
    VideoDecoder decoder = OpenVideoDecoder(*demuxer->format->streams[streamIndex], threads);
    if (!decoder.codec) return nullptr;
    std::unique_ptr<DecodedFrameSource> source(
        new DecodedFrameSource(std::move(demuxer), streamIndex, std::move(decoder)));
    if (!source->packet_) return nullptr;
    return source;
}

bool DecodedFrameSource::ReachFrame(std::int64_t frame) {
    AviChunk chunk;
    AviChunks::Find found = chunks_.PictureFor(frame, &chunk);
    if (found == AviChunks::Find::kNotYetRead) {
        chunks_.ReadTail();
        positioned_ = false;
        found = chunks_.PictureFor(frame, &chunk);
    }
    return found == AviChunks::Find::kFound && Reach(chunk);
}

bool DecodedFrameSource::Read(std::int64_t frame, PackedFrame* into) {
    return ReachFrame(frame) && converter_.Pack(*current_.frame, into);
}

bool DecodedFrameSource::PictureOf(std::int64_t frame, AVFrame* picture) {
    return ReachFrame(frame) && av_frame_ref(picture, current_.frame.get()) >= 0;
}

bool DecodedFrameSource::ReadColours(std::int64_t frame, const FrameRect& rect, ColourRows out,
                                     std::int32_t* width, std::int32_t* height) {
    if (!ReachFrame(frame)) return false;
    *width = current_.frame->width;
    *height = current_.frame->height;
    return converter_.ReadColours(*current_.frame, rect, out);
}

bool DecodedFrameSource::Reach(const AviChunk& target) {
    if (current_.frame && current_.rank == target.rank) return !current_.broken;
    const std::optional<AviChunk> first = chunks_.First();
    if (!first) return false;
    // The key chunk at or before the target (any chunk of an intra-only codec;
    // the first chunk of a stream cut before its first key chunk).
    std::optional<AviChunk> key = intraOnly_ ? target : chunks_.KeyAtOrBefore(target.number);
    for (int attempt = 0; attempt < kReachAttempts; ++attempt) {
        if (!key) key = first;
        // From the stream's start every picture has its rank; after a jump, a
        // codec that reorders needs the group of pictures before the key chunk.
        std::optional<AviChunk> from = key;
        std::int64_t trusted = key->number;
        if (reorders_ && key->number != first->number) from = chunks_.KeyBefore(*key);
        if (!from) from = first;
        if (from->number == first->number) trusted = std::numeric_limits<std::int64_t>::min();
        // Decoding on reaches the target when the next picture is no later.
        const bool placed = !ahead_.empty() && ahead_.front().rank >= 0;
        const bool before = placed ? ahead_.front().rank <= target.rank : lastRank_ < target.rank;
        const bool ahead = positioned_ && before && trusted_ <= key->number;
        if ((!ahead || from->number > lastRead_ + 1) && !SeekTo(*from, trusted)) return false;
        Picture next;
        bool unranked = false;
        while (NextPicture(&next)) {
            if (next.rank < 0) unranked = true;
            if (next.rank < target.rank) continue;
            // A later picture means the target's never came; it is kept for what follows.
            current_ = std::move(next);
            if (current_.rank != target.rank) break;
            // The decoder goes on with the next picture meanwhile, as far as
            // a picture still waits for it.
            if (ahead_.size() <= static_cast<std::size_t>(Span())) {
                Picture after;
                if (Decode(&after)) ahead_.push_back(std::move(after));
            }
            return !current_.broken;
        }
        if (!unranked || key->number == first->number) return false;
        key = chunks_.KeyBefore(*key);
    }
    return false;
}

bool DecodedFrameSource::SeekTo(const AviChunk& from, std::int64_t trusted) {
    const int flags = AVSEEK_FLAG_BACKWARD | (from.key ? 0 : AVSEEK_FLAG_ANY);
    positioned_ = false;
    if (av_seek_frame(demuxer_->format.get(), streamIndex_, from.number, flags) < 0) return false;
    avcodec_flush_buffers(codec_.get());
    draining_ = ended_ = false;
    ahead_.clear();
    lastRead_ = from.number - 1;
    passedRank_ = from.rank - 1;
    lastRank_ = -1;
    trusted_ = trusted;
    from_ = trusted == std::numeric_limits<std::int64_t>::min() ? trusted : from.number;
    keyOut_ = std::numeric_limits<std::int64_t>::min();
    finished_ = std::numeric_limits<std::int64_t>::min();
    pending_.clear();
    out_.clear();
    lost_.clear();
    damaged_.clear();
    errors_->Take();
    positioned_ = true;
    return true;
}

bool DecodedFrameSource::NextPicture(Picture* next) {
    for (;;) {
        if (!ahead_.empty() && Settled(ahead_.front())) {
            *next = std::move(ahead_.front());
            ahead_.pop_front();
            Judge(next);
            return true;
        }
        Picture picture;
        if (!Decode(&picture)) {
            if (ahead_.empty()) return false;
            // Nothing more comes: what has come is settled.
            ended_ = true;
            continue;
        }
        ahead_.push_back(std::move(picture));
    }
}

bool DecodedFrameSource::Settled(const Picture& picture) const {
    // The decoder gives pictures in the order of their chunks' results: once
    // a picture has come, every chunk up to its own has been decoded and
    // logged. So are the few after this one's, which decide its place.
    return ended_ || picture.rank < 0 || finished_ >= picture.chunk + Span();
}

void DecodedFrameSource::Judge(Picture* picture) {
    if (picture->rank < 0) return;
    // Whether `chunks` holds one from the picture's key chunk to `last`.
    const auto any = [picture](const std::set<std::int64_t>& chunks, std::int64_t last) {
        const auto at = chunks.lower_bound(picture->clearFrom);
        return at != chunks.end() && *at <= last;
    };
    const std::int64_t reach = picture->chunk + Span();
    picture->broken = picture->broken || damaged_.count(picture->chunk) != 0 ||
                      (!intraOnly_ && (any(lost_, reach) || any(damaged_, reach)));
    // Later pictures come after this one's key chunk.
    lost_.erase(lost_.begin(), lost_.lower_bound(picture->clearFrom));
    damaged_.erase(damaged_.begin(), damaged_.lower_bound(picture->clearFrom));
}

bool DecodedFrameSource::Decode(Picture* next) {
    if (!next->frame) next->frame = av_frame_alloc_unique();
    if (!next->frame) return false;
    for (;;) {
        const int received = avcodec_receive_frame(codec_.get(), next->frame.get());
        if (received == 0) {
            const std::int64_t pts = next->frame->pts;
            next->chunk = pts != AV_NOPTS_VALUE ? pts : -1;
            Place(next);
            return true;
        }
        if (received == AVERROR_EOF) {
            // What is still to come at the end never will.
            while (!pending_.empty()) Lost(*pending_.begin());
            ended_ = true;
            return false;
        }
        // A failure the decoder reports belongs to this picture or, with frame
        // threads, to an earlier one: it shows when that picture does not come.
        if (received != AVERROR(EAGAIN)) continue;
        if (draining_) return false;
        if (!SendNextPacket()) {
            draining_ = true;
            // The decoder takes the end even when it reports an earlier failure.
            if (avcodec_send_packet(codec_.get(), nullptr) == AVERROR_EOF) return false;
        }
    }
}

bool DecodedFrameSource::SendNextPacket() {
    AVPacket* packet = packet_.get();
    for (;;) {
        const int read = av_read_frame(demuxer_->format.get(), packet);
        if (read < 0) {
            if (read == AVERROR_EOF) chunks_.SawEnd();
            return false;
        }
        if (packet->stream_index != streamIndex_ || packet->dts == AV_NOPTS_VALUE) {
            av_packet_unref(packet);
            continue;
        }
        chunks_.Saw(packet->dts);
        // An empty chunk is a dropped frame, with nothing to decode.
        if (packet->size == 0) {
            lastRead_ = packet->dts;
            av_packet_unref(packet);
            continue;
        }
        // A chunk the index does not list has no place.
        const std::optional<AviChunk> listed = chunks_.ReadAs(packet->dts, packet->pos);
        if (!listed) {
            av_packet_unref(packet);
            continue;
        }
        const std::int64_t chunk = listed->number;
        lastRead_ = chunk;
        // The chunks the index lists before it that reading passed over are
        // not in the file.
        for (std::int64_t rank = passedRank_ + 1; rank < listed->rank; ++rank)
            if (const std::optional<AviChunk> passed = chunks_.ByRank(rank)) Lost(passed->number);
        passedRank_ = std::max(passedRank_, listed->rank);
        // A chunk the file cuts off, or that is not where the index says, is
        // never decoded.
        if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0 || packet->size < listed->size ||
            listed->size == 0) {
            Lost(chunk);
            av_packet_unref(packet);
            continue;
        }
        packet->pts = chunk;
        if (palettes_ && !SetPalette(packet, palettes_->At(packet->pos))) {
            Lost(chunk);
            av_packet_unref(packet);
            continue;
        }
        DecodeErrors::SetNumber(*codec_, chunk);
        // The decoder has taken the packet even when it reports a failure (see
        // Decode).
        avcodec_send_packet(codec_.get(), packet);
        av_packet_unref(packet);
        pending_.insert(chunk);
        return true;
    }
}

void DecodedFrameSource::Lost(std::int64_t chunk) {
    pending_.erase(chunk);
    if (!intraOnly_) lost_.insert(chunk);
}

std::int64_t DecodedFrameSource::Span() const {
    return reorders_ ? std::max<std::int64_t>(reorderSpan_, codec_->has_b_frames + 1) : 0;
}

void DecodedFrameSource::Place(Picture* picture) {
    picture->rank = -1;
    const std::int64_t chunk = picture->chunk;
    const std::optional<AviChunk> own = chunk >= 0 ? chunks_.At(chunk) : std::nullopt;
    if (!own) {
        picture->broken = true;
        return;
    }
    pending_.erase(chunk);
    finished_ = std::max(finished_, chunk);
    // Pictures of earlier chunks still to come beyond the reorder depth never
    // will, and none at all once a key chunk's picture has come (every picture
    // before a key chunk shows before it and its leading pictures).
    const auto depth =
        own->key ? 0 : static_cast<std::ptrdiff_t>(std::max(codec_->has_b_frames, 0));
    std::ptrdiff_t earlier = std::distance(pending_.begin(), pending_.lower_bound(chunk));
    for (; earlier > depth; --earlier) {
        // A picture that does not come breaks what follows, except the leading
        // pictures of a jump's key chunk (the few chunks after it), which lack
        // their references and are meant to go.
        const std::int64_t dropped = *pending_.begin();
        pending_.erase(pending_.begin());
        if (dropped >= trusted_ || dropped > from_ + Span()) Lost(dropped);
    }
    const auto later =
        static_cast<std::int64_t>(std::distance(out_.upper_bound(chunk), out_.end()));
    if (later > 0) reorderSpan_ = std::max(reorderSpan_, *out_.rbegin() - chunk);
    out_.insert(chunk);
    // Only pictures of chunks no earlier than the oldest one still to come can
    // come later than a picture already out, and so be counted against it.
    const std::int64_t oldest = pending_.empty() ? chunk : std::min(chunk, *pending_.begin());
    out_.erase(out_.begin(), out_.lower_bound(oldest));
    if (chunk >= trusted_) {
        picture->rank = own->rank + later - earlier;
        lastRank_ = picture->rank;
    }
    // Damage the decoder met breaks its picture and, as a lost picture does,
    // those of later chunks, which may depend on it (not the leading pictures
    // of a jump's key chunk, which lack their references); a key chunk's
    // picture starts anew for the pictures that come after it. By now the
    // decoder has reported on every chunk sent before this one.
    for (const std::int64_t damaged : errors_->Take())
        if (damaged >= trusted_ || damaged > from_ + Span()) damaged_.insert(damaged);
    if (own->key) keyOut_ = chunk;
    picture->clearFrom = keyOut_;
}

}  // namespace platform
