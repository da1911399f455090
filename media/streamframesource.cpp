#include "media/streamframesource.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "media/videodecoder.h"

namespace platform {

namespace {

// Decoding on is taken over a jump to a known key picture up to this many
// pictures ahead.
constexpr std::int64_t kDecodeOnLimit = 32;

// The timestamp of the stream's first picture, when the container states it.
std::optional<std::int64_t> StartOf(const AVStream& stream) {
    if (stream.start_time == AV_NOPTS_VALUE) return std::nullopt;
    return stream.start_time;
}

std::int64_t TimestampOf(const AVFrame& frame) {
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

}  // namespace

StreamFrameSource::StreamFrameSource(std::shared_ptr<Demuxer> demuxer, int streamIndex,
                                     VideoDecoder decoder)
    : demuxer_(std::move(demuxer)),
      streamIndex_(streamIndex),
      errors_(std::move(decoder.errors)),
      codec_(std::move(decoder.codec)),
      packet_(av_packet_alloc_unique()),
      decoded_(av_frame_alloc_unique()),
      current_(av_frame_alloc_unique()),
      expected_(StartOf(*demuxer_->format->streams[streamIndex])) {}

std::unique_ptr<StreamFrameSource> StreamFrameSource::Make(std::shared_ptr<Demuxer> demuxer,
                                                           int streamIndex, int threads) {
    VideoDecoder decoder = OpenVideoDecoder(*demuxer->format->streams[streamIndex], threads);
    if (!decoder.codec) return nullptr;
    std::unique_ptr<StreamFrameSource> source(
        new StreamFrameSource(std::move(demuxer), streamIndex, std::move(decoder)));
    if (!source->packet_ || !source->decoded_ || !source->current_) return nullptr;
    return source;
}

bool StreamFrameSource::Read(std::int64_t frame, PackedFrame* into) {
    return Reach(frame) && converter_.Pack(*current_, into);
}

bool StreamFrameSource::ReadColours(std::int64_t frame, const FrameRect& rect, ColourRows out,
                                    std::int32_t* width, std::int32_t* height) {
    if (!Reach(frame)) return false;
    *width = current_->width;
    *height = current_->height;
    return converter_.ReadColours(*current_, rect, out);
}

bool StreamFrameSource::Reach(std::int64_t frame) {
    if (frame < 0 || (count_ && frame >= *count_)) return false;
    if (currentFrame_ == frame) return true;
    // The last key picture at or before the frame whose number is known.
    std::optional<std::int64_t> key;
    if (auto known = keys_.upper_bound(frame); known != keys_.begin())
        key = std::prev(known)->first;
    const bool onward = !ended_ && !awaited_ && next_ <= frame;
    if (!onward || (key && *key > next_ && frame - next_ > kDecodeOnLimit)) {
        if (!Restart(key)) return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        while (Next()) {
            if (*currentFrame_ == frame) return true;
            if (*currentFrame_ > frame) return false;
        }
        // A key picture that did not come back after the jump: from the start.
        if (!awaited_ || !Restart(std::nullopt)) return false;
    }
    return false;
}

bool StreamFrameSource::Restart(std::optional<std::int64_t> key) {
    AVFormatContext* format = demuxer_->format.get();
    const AVStream& stream = *format->streams[streamIndex_];
    int sought = -1;
    if (key) {
        sought = av_seek_frame(format, streamIndex_, keys_[*key], AVSEEK_FLAG_BACKWARD);
    } else {
        const std::int64_t start = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
        sought = av_seek_frame(format, streamIndex_, start, AVSEEK_FLAG_BACKWARD);
        if (sought < 0)
            sought =
                avformat_seek_file(format, -1, std::numeric_limits<std::int64_t>::min(), 0, 0, 0);
    }
    if (sought < 0) return false;
    avcodec_flush_buffers(codec_.get());
    draining_ = ended_ = gap_ = false;
    currentFrame_.reset();
    first_ = next_ = placed_ = key ? *key : 0;
    came_ = sinceHoles_ = 0;
    held_.clear();
    holes_.clear();
    floor_ = awaited_ = key ? std::optional(keys_[*key]) : std::nullopt;
    sent_.clear();
    counted_ = sentCount_ = 0;
    keyPackets_.clear();
    damaged_.clear();
    errors_->Take();
    expected_ = key ? floor_ : StartOf(stream);
    return true;
}

void StreamFrameSource::Sent(const AVPacket& packet, std::int64_t index) {
    if ((packet.flags & AV_PKT_FLAG_KEY) != 0 && packet.pts != AV_NOPTS_VALUE)
        keyPackets_.emplace(index, packet.pts);
    if ((packet.flags & AV_PKT_FLAG_DISCARD) != 0 || packet.pts == AV_NOPTS_VALUE) return;
    // Pictures shown before the key picture jumped to lead into it.
    if (floor_ && packet.pts < *floor_) return;
    sent_.emplace(packet.pts, Sending{packet.duration, index});
}

bool StreamFrameSource::Broken(std::int64_t index, std::int64_t timestamp) {
    for (const std::int64_t damaged : errors_->Take()) damaged_.insert(damaged);
    // The key packet it follows: the last one decoded before it, or for a
    // leading picture (shown before that key) the one before that.
    std::int64_t from = 0;
    if (auto key = keyPackets_.upper_bound(index); key != keyPackets_.begin()) {
        --key;
        if (timestamp >= key->second)
            from = key->first;
        else if (key != keyPackets_.begin())
            from = std::prev(key)->first;
    }
    const auto damaged = damaged_.lower_bound(from);
    return damaged != damaged_.end() && *damaged <= index;
}

void StreamFrameSource::Forget() {
    // Pictures still to come are of packets sent, not yet counted; each needs
    // the last key packet before it and, leading, the one before that.
    std::int64_t oldest = sentCount_;
    for (const auto& [timestamp, sending] : sent_) oldest = std::min(oldest, sending.index);
    auto keep = keyPackets_.lower_bound(oldest);
    for (int before = 0; before < 2 && keep != keyPackets_.begin(); ++before) --keep;
    keyPackets_.erase(keyPackets_.begin(), keep);
    if (!keyPackets_.empty())
        damaged_.erase(damaged_.begin(), damaged_.lower_bound(keyPackets_.begin()->first));
}

std::optional<StreamFrameSource::Held> StreamFrameSource::Place(std::int64_t timestamp) {
    if (gap_ || (floor_ && timestamp != AV_NOPTS_VALUE && timestamp < *floor_)) return std::nullopt;
    Held held;
    held.timestamp = timestamp;
    held.inOrder = first_ + came_++;
    if (timestamp == AV_NOPTS_VALUE) {
        held.number = placed_;
        placed_ = held.number + 1;
        return held;
    }
    if (draining_ && cutShort_ && expected_ != timestamp) {
        gap_ = true;
        return std::nullopt;
    }
    // A picture whose timestamp was counted before an earlier picture came
    // after it: the timestamps are not the pictures' order.
    if (holes_.erase(timestamp) != 0) inOrder_ = true;
    // The packets shown before it, and its own: every later picture shows
    // after them. Those of them that have not come are holes.
    auto counted = sent_.lower_bound(timestamp);
    const std::int64_t before = counted_ + std::distance(sent_.begin(), counted);
    if (holes_.empty() && counted != sent_.begin()) sinceHoles_ = 0;
    for (auto hole = sent_.begin(); hole != counted; ++hole) holes_.insert(hole->first);
    expected_.reset();
    if (counted != sent_.end() && counted->first == timestamp) {
        if (counted->second.duration > 0) expected_ = timestamp + counted->second.duration;
        held.broken = Broken(counted->second.index, timestamp);
        ++counted;
    }
    counted_ += std::distance(sent_.begin(), counted);
    sent_.erase(sent_.begin(), counted);
    Forget();
    held.number = std::max(first_ + before, placed_);
    placed_ = held.number + 1;
    return held;
}

bool StreamFrameSource::Next() {
    for (;;) {
        // A picture after a hole waits until the hole's picture comes (the
        // timestamps are then not the order) or cannot come any more.
        if (!held_.empty() && (inOrder_ || holes_.empty())) {
            Held held = std::move(held_.front());
            held_.pop_front();
            const std::int64_t number = inOrder_ ? held.inOrder : held.number;
            next_ = number + 1;
            // A picture that may hold damage keeps its number, which fails.
            if (held.broken) continue;
            current_ = std::move(held.frame);
            currentFrame_ = number;
            if (current_->key_frame != 0 && held.timestamp != AV_NOPTS_VALUE)
                keys_.emplace(number, held.timestamp);
            return true;
        }
        if (!Decoded()) {
            if (held_.empty()) return false;
            // What has not come by the end never will.
            holes_.clear();
            continue;
        }
        // A picture shows at most the decoder's reorder depth later than
        // the order of the timestamps has it.
        if (!holes_.empty() && ++sinceHoles_ > std::max(codec_->has_b_frames, 1) + 2)
            holes_.clear();
    }
}

bool StreamFrameSource::Decoded() {
    for (;;) {
        const int received = avcodec_receive_frame(codec_.get(), decoded_.get());
        if (received == 0) {
            const std::int64_t timestamp = TimestampOf(*decoded_);
            if (awaited_) {
                // Pictures before the key picture jumped to are not it; one after
                // it means it never came.
                if (timestamp == AV_NOPTS_VALUE || timestamp < *awaited_) continue;
                if (timestamp > *awaited_) return false;
                awaited_.reset();
            }
            std::optional<Held> held = Place(decoded_->pts);
            if (!held) continue;
            held->frame = av_frame_alloc_unique();
            if (!held->frame) return false;
            av_frame_move_ref(held->frame.get(), decoded_.get());
            held_.push_back(std::move(*held));
            return true;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            // Every packet is a picture, whether a picture came of it or not.
            if (!awaited_)
                count_ = inOrder_ ? first_ + came_
                                  : std::max(placed_, first_ + counted_ +
                                                          static_cast<std::int64_t>(sent_.size()));
            return false;
        }
        // Another failure: a picture that is not made; its number stays.
        if (received != AVERROR(EAGAIN)) continue;
        if (draining_) return false;
        AVPacket* packet = packet_.get();
        const int read = av_read_frame(demuxer_->format.get(), packet);
        if (read < 0) {
            // The file ends inside the stream's last packet (the demuxer could
            // read only part of it) or before its container does, or reading
            // failed: the file is cut short.
            if (read != AVERROR_EOF || lastPartial_ || demuxer_->EndsEarly()) cutShort_ = true;
            draining_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex_) {
            lastPartial_ = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            const std::int64_t index = sentCount_++;
            Sent(*packet, index);
            if (lastPartial_) {
                damaged_.insert(index);
            } else {
                DecodeErrors::SetNumber(*codec_, index);
                avcodec_send_packet(codec_.get(), packet);
            }
        }
        av_packet_unref(packet);
    }
}

}  // namespace platform
