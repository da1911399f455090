#pragma once
// FFmpeg resources owned by std::unique_ptr with functor deleters, and the
// *_unique factories that make them, so that no error path leaks one. Only the
// FFmpeg code of media/ includes this header.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// An input (demuxing) context.
struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
// An I/O context with a buffer of its own (see avio_alloc_context_unique).
struct IoContextDeleter {
    void operator()(AVIOContext* io) const noexcept {
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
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

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextDeleter>;

// Opens the input read through `io` (which the context does not own) as
// `format`, or with the format probed when `format` is null; null on failure
// (avformat_open_input then frees the context itself).
inline FormatContextPtr avformat_open_input_unique(AVIOContext* io, const AVInputFormat* format) {
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) return nullptr;
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&context, nullptr, format, nullptr) < 0) return nullptr;
    return FormatContextPtr(context);
}
// A read-only I/O context over `opaque` with a buffer of `bufferSize` bytes.
inline IoContextPtr avio_alloc_context_unique(void* opaque, int bufferSize,
                                              int (*read)(void*, std::uint8_t*, int),
                                              std::int64_t (*seek)(void*, std::int64_t, int)) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(static_cast<std::size_t>(bufferSize)));
    if (buffer == nullptr) return nullptr;
    IoContextPtr io(avio_alloc_context(buffer, bufferSize, 0, opaque, read, nullptr, seek));
    if (!io) av_free(buffer);
    return io;
}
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

// The programs write no log: FFmpeg's messages about damaged input stay unsaid.
inline void SilenceFfmpegLog() {
    static const bool silenced = (av_log_set_level(AV_LOG_QUIET), true);
    (void)silenced;
}

}  // namespace platform
