#include "platform/streamframesource.h"

#include <limits>
#include <utility>

#include "platform/videodecoder.h"

namespace platform {

namespace {

// Decoding on is taken over a jump to a known key picture up to this many
// pictures ahead.
constexpr std::int64_t kDecodeOnLimit = 32;

std::int64_t TimestampOf(const AVFrame& frame) {
    return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
}

}  // namespace

StreamFrameSource::StreamFrameSource(std::shared_ptr<Demuxer> demuxer, int streamIndex,
                                     CodecContextPtr codec)
    : demuxer_(std::move(demuxer)),
      streamIndex_(streamIndex),
      codec_(std::move(codec)),
      packet_(av_packet_alloc_unique()),
      decoded_(av_frame_alloc_unique()),
      current_(av_frame_alloc_unique()) {}

std::unique_ptr<StreamFrameSource> StreamFrameSource::Make(std::shared_ptr<Demuxer> demuxer,
                                                           int streamIndex, int threads) {
    VideoDecoder decoder = OpenVideoDecoder(*demuxer->format->streams[streamIndex], threads);
    if (!decoder.codec) return nullptr;
    std::unique_ptr<StreamFrameSource> source(
        new StreamFrameSource(std::move(demuxer), streamIndex, std::move(decoder.codec)));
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
    draining_ = ended_ = false;
    currentFrame_.reset();
    next_ = key ? *key : 0;
    awaited_ = key ? std::optional(keys_[*key]) : std::nullopt;
    return true;
}

bool StreamFrameSource::Next() {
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
            av_frame_unref(current_.get());
            av_frame_move_ref(current_.get(), decoded_.get());
            currentFrame_ = next_++;
            if (current_->key_frame != 0 && timestamp != AV_NOPTS_VALUE)
                keys_.emplace(*currentFrame_, timestamp);
            return true;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            if (!awaited_) count_ = next_;
            return false;
        }
        // Another failure: a picture that is not made, and is not counted.
        if (received != AVERROR(EAGAIN)) continue;
        if (draining_) return false;
        AVPacket* packet = packet_.get();
        const int read = av_read_frame(demuxer_->format.get(), packet);
        if (read < 0) {
            // The file ends inside the stream's last packet (the demuxer could
            // read only part of it), or reading failed: the file is cut short.
            if (read != AVERROR_EOF || lastPartial_) cutShort_ = true;
            draining_ = true;
            avcodec_send_packet(codec_.get(), nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex_) {
            lastPartial_ = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            avcodec_send_packet(codec_.get(), packet);
        }
        av_packet_unref(packet);
    }
}

}  // namespace platform
