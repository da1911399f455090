#pragma once
// FFmpeg resources owned by std::unique_ptr with functor deleters, and the
// *_unique factories that make them, so that no error path leaks one. Only the
// FFmpeg code of platform/ includes this header.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace platform {

struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const noexcept { sws_freeContext(context); }
};
// An output (muxing) context and the file it writes; the file is closed
// without a check, for the error paths (a finished output closes it itself).
struct OutputContextDeleter {
    void operator()(AVFormatContext* context) const noexcept {
        if (context == nullptr) return;
        if (context->pb != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

inline CodecContextPtr avcodec_alloc_context3_unique(const AVCodec* codec) {
    return CodecContextPtr(avcodec_alloc_context3(codec));
}
inline PacketPtr av_packet_alloc_unique() {
    return PacketPtr(av_packet_alloc());
}
inline FramePtr av_frame_alloc_unique() {
    return FramePtr(av_frame_alloc());
}
// An output context for the muxer `format` (a short name such as "mp4");
// null when FFmpeg has no such muxer or memory runs out.
inline OutputContextPtr avformat_alloc_output_context2_unique(const char* format) {
    AVFormatContext* context = nullptr;
    if (avformat_alloc_output_context2(&context, nullptr, format, nullptr) < 0) return nullptr;
    return OutputContextPtr(context);
}

}  // namespace platform
