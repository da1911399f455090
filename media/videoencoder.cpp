#include "media/videoencoder.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>
#include <utility>

#include "media/ffmpegptr.h"

namespace platform {

namespace {

// Entries of the palette a PAL8 picture carries (0xAARRGGBB each).
constexpr int kPal8Entries = 256;
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr int kRgbBytes = 3;

// The muxer, the encoder and the pixel format the encoder takes, per format.
struct FormatChoice {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixelFormat;
};

FormatChoice ChoiceOf(VideoFormat format) {
    switch (format) {
        case VideoFormat::kGif:
            return {"gif", "gif", AV_PIX_FMT_PAL8};
        case VideoFormat::kMp4:
            return {"mp4", "libx264", AV_PIX_FMT_YUV420P};
        case VideoFormat::kWebm:
            return {"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P};
    }
    return {"", "", AV_PIX_FMT_NONE};
}

std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// what: "Cannot write", "Cannot encode" ...; error: FFmpeg's error code;
// created: the file exists.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error,
                       bool created = false) {
    throw EncodeError(path, what + " (" + ErrorText(error) + ")", created);
}

// Options for an encoder or a muxer. Each one must be taken: one left over
// is a name this FFmpeg does not know, which the open would otherwise ignore.
class Options {
  public:
    Options() = default;
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    ~Options() { av_dict_free(&entries_); }

    void Set(const char* key, const char* value) { av_dict_set(&entries_, key, value, 0); }
    AVDictionary** Entries() { return &entries_; }
    void CheckAllTaken(const std::string& path, bool created) const {
        if (const AVDictionaryEntry* left =
                av_dict_get(entries_, "", nullptr, AV_DICT_IGNORE_SUFFIX))
            throw EncodeError(
                path, std::string("Cannot encode: FFmpeg does not know the option ") + left->key,
                created);
    }

  private:
    AVDictionary* entries_ = nullptr;
};

// What an encoder keeps under way besides its reference pictures: the pictures
// its threads encode side by side and those it looks ahead at. The counts are
// fixed, not the machine's number of cores (x264's own choice is one and a half
// threads a core, with 40 pictures of lookahead), so that an export takes the
// same memory and gives the same bytes on every machine.
struct InFlight {
    int threads;
    int lookahead;
};

InFlight InFlightFor(VideoFormat format, int width, int height) {
    constexpr std::int64_t kLargePixels = 1 << 20;
    const bool large = std::int64_t{width} * height > kLargePixels;
    // libvpx's threads share the rows of one picture, so they add no pictures
    // (only buffers of their own, 6 MB each at 320 x 200 and little more above,
    // where more of them pay); it looks ahead only to place alternate reference
    // frames, which a single pass never makes.
    if (format == VideoFormat::kWebm) return {large ? 8 : 4, 0};
    // x264's threads each encode a picture of their own, which it keeps with
    // its interpolated planes and lookahead planes: about seven times its
    // yuv420p size, 95 MB at 3840 x 2400. Above a megapixel its lookahead goes
    // only as far as its B-frames need.
    return {8, large ? 0 : 20};
}

// Copies `rows` rows of `bytes` bytes into a frame's plane.
void CopyRows(const std::uint8_t* from, std::size_t stride, std::uint8_t* to, int linesize,
              std::size_t bytes, int rows) {
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to + static_cast<std::ptrdiff_t>(y) * linesize,
                    from + static_cast<std::size_t>(y) * stride, bytes);
    }
}

// The programs write no log: FFmpeg's own messages stay unsaid.
void SilenceFfmpeg() {
    static const bool silenced = (av_log_set_level(AV_LOG_QUIET), true);
    (void)silenced;
}

}  // namespace

class VideoEncoder {
  public:
    std::string path;
    VideoSettings settings;
    OutputContextPtr output;
    AVStream* stream = nullptr;  // owned by output
    CodecContextPtr codec;
    FramePtr frame;
    PacketPtr packet;
    SwsContextPtr toYuv;  // RGB to yuv420p, for MP4 and WebM
    // The RGB picture for toYuv, in FFmpeg's own padded buffer: its vector code
    // reads a little past the end of a row, and so past the end of a caller's
    // picture.
    FramePtr rgb;
    std::int64_t next = 0;  // the next picture's number
    bool finished = false;

    // Sends `picture` (null: the end) to the encoder and writes every packet it
    // has ready, in the order of FFmpeg's encode and mux examples.
    void Send(const AVFrame* picture) {
        int result = avcodec_send_frame(codec.get(), picture);
        if (result < 0) Fail("Cannot encode", path, result, true);
        for (;;) {
            result = avcodec_receive_packet(codec.get(), packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            if (result < 0) Fail("Cannot encode", path, result, true);
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes the packet's data and leaves it blank.
            result = av_interleaved_write_frame(output.get(), packet.get());
            if (result < 0) Fail("Cannot write", path, result, true);
        }
    }
};

void VideoEncoderDeleter::operator()(VideoEncoder* encoder) const noexcept {
    delete encoder;
}

namespace {

// The muxer's and the encoder's contexts, the stream, and the frame and the
// packet that pass between them; returns the encoder `choice` names.
const AVCodec* Allocate(VideoEncoder& encoder, const FormatChoice& choice) {
    const std::string& path = encoder.path;
    encoder.output = avformat_alloc_output_context2_unique(choice.muxer);
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.encoder);
    if (!encoder.output || codec == nullptr) {
        throw EncodeError(path, std::string("Cannot write: this FFmpeg has no ") + choice.encoder +
                                    " encoder or " + choice.muxer + " muxer");
    }
    AVFormatContext* output = encoder.output.get();
    output->url = av_strdup(path.c_str());
    encoder.stream = avformat_new_stream(output, nullptr);
    encoder.codec = avcodec_alloc_context3_unique(codec);
    encoder.frame = av_frame_alloc_unique();
    encoder.packet = av_packet_alloc_unique();
    if (output->url == nullptr || encoder.stream == nullptr || !encoder.codec || !encoder.frame ||
        !encoder.packet)
        Fail("Cannot write", path, AVERROR(ENOMEM));
    return codec;
}

// The encoder's own options for `format`, and its threads.
void SetCodecOptions(VideoFormat format, AVCodecContext& context, Options& options) {
    const InFlight inFlight = InFlightFor(format, context.width, context.height);
    switch (format) {
        case VideoFormat::kGif:
            // Every frame whole, with the one palette: no transparency tricks,
            // which would take a seventeenth colour.
            options.Set("gifflags", "0");
            options.Set("global_palette", "0");
            break;
        // Constant quality, set high: the hard edges between flat cells take
        // more bits than film does to stay clean.
        case VideoFormat::kMp4:
            options.Set("preset", "medium");
            options.Set("tune", "animation");
            options.Set("crf", "12");
            context.thread_count = inFlight.threads;
            options.Set("rc-lookahead", std::to_string(inFlight.lookahead).c_str());
            break;
        case VideoFormat::kWebm:
            options.Set("crf", "10");
            options.Set("b", "0");
            options.Set("deadline", "good");
            options.Set("cpu-used", "4");
            options.Set("row-mt", "1");
            context.thread_count = inFlight.threads;
            options.Set("lag-in-frames", std::to_string(inFlight.lookahead).c_str());
            break;
    }
}

// Opens the encoder for the pictures of the settings in `pixelFormat`, and
// gives the stream its parameters and the frame its buffer.
void OpenCodec(VideoEncoder& encoder, const AVCodec* codec, AVPixelFormat pixelFormat) {
    const std::string& path = encoder.path;
    const VideoSettings& settings = encoder.settings;
    AVCodecContext* context = encoder.codec.get();
    context->width = settings.width;
    context->height = settings.height;
    context->pix_fmt = pixelFormat;
    context->time_base = AVRational{1, settings.fps};
    context->framerate = AVRational{settings.fps, 1};
    context->sample_aspect_ratio = AVRational{1, 1};
    if (pixelFormat == AV_PIX_FMT_YUV420P) {
        context->colorspace = AVCOL_SPC_SMPTE170M;
        context->color_primaries = AVCOL_PRI_SMPTE170M;
        context->color_trc = AVCOL_TRC_SMPTE170M;
        context->color_range = AVCOL_RANGE_MPEG;
    }
    if ((encoder.output->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    Options options;
    SetCodecOptions(settings.format, *context, options);
    int result = avcodec_open2(context, codec, options.Entries());
    if (result < 0) Fail("Cannot encode", path, result);
    options.CheckAllTaken(path, false);
    result = avcodec_parameters_from_context(encoder.stream->codecpar, context);
    if (result < 0) Fail("Cannot encode", path, result);
    encoder.stream->time_base = context->time_base;
    encoder.stream->avg_frame_rate = context->framerate;

    AVFrame* frame = encoder.frame.get();
    frame->format = context->pix_fmt;
    frame->width = context->width;
    frame->height = context->height;
    result = av_frame_get_buffer(frame, 0);
    if (result < 0) Fail("Cannot encode", path, result);
}

// The RGB picture and its scaler to yuv420p. yuv420p keeps one colour sample
// for each 2 x 2 block. Taken without a filter, each block's sample is its own
// colour; a filter would blend neighbouring blocks, which may lie in cells of
// other colours.
void MakeScaler(VideoEncoder& encoder) {
    const VideoSettings& settings = encoder.settings;
    encoder.toYuv.reset(sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGB24,
                                       settings.width, settings.height, AV_PIX_FMT_YUV420P,
                                       SWS_POINT, nullptr, nullptr, nullptr));
    encoder.rgb = av_frame_alloc_unique();
    if (!encoder.toYuv || !encoder.rgb) Fail("Cannot encode", encoder.path, AVERROR(ENOMEM));
    encoder.rgb->format = AV_PIX_FMT_RGB24;
    encoder.rgb->width = settings.width;
    encoder.rgb->height = settings.height;
    const int result = av_frame_get_buffer(encoder.rgb.get(), 0);
    if (result < 0) Fail("Cannot encode", encoder.path, result);
}

// Creates the file and writes the container's header, with the muxer's
// options for the format.
void OpenMuxer(VideoEncoder& encoder) {
    const std::string& path = encoder.path;
    AVFormatContext* output = encoder.output.get();
    int result = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) Fail("Cannot create file", path, result);
    Options options;
    if (encoder.settings.format == VideoFormat::kGif) options.Set("loop", "0");  // for ever
    // The index first, so that a player can start before the whole file is there.
    if (encoder.settings.format == VideoFormat::kMp4) options.Set("movflags", "+faststart");
    result = avformat_write_header(output, options.Entries());
    if (result >= 0) options.CheckAllTaken(path, true);
    if (result < 0) Fail("Cannot write", path, result, true);
}

}  // namespace

VideoEncoderPtr OpenVideoEncoder(const std::string& path, const VideoSettings& settings) {
    SilenceFfmpeg();
    const FormatChoice choice = ChoiceOf(settings.format);
    VideoEncoderPtr encoder(new VideoEncoder);
    encoder->path = path;
    encoder->settings = settings;
    const AVCodec* codec = Allocate(*encoder, choice);
    OpenCodec(*encoder, codec, choice.pixelFormat);
    if (choice.pixelFormat == AV_PIX_FMT_YUV420P) MakeScaler(*encoder);
    OpenMuxer(*encoder);
    return encoder;
}

void EncodeFrame(VideoEncoder& encoder, const std::uint8_t* picture, std::size_t stride) {
    AVFrame* frame = encoder.frame.get();
    // The encoder may still hold the previous picture's buffer.
    int result = av_frame_make_writable(frame);
    if (result < 0) Fail("Cannot encode", encoder.path, result, true);
    const VideoSettings& settings = encoder.settings;
    if (settings.format == VideoFormat::kGif) {
        CopyRows(picture, stride, frame->data[0], frame->linesize[0],
                 static_cast<std::size_t>(settings.width), settings.height);
        auto* palette = reinterpret_cast<std::uint32_t*>(frame->data[1]);
        std::fill_n(palette, kPal8Entries, kOpaque);
        const std::size_t used = std::min<std::size_t>(settings.palette.size(), kPal8Entries);
        for (std::size_t i = 0; i < used; ++i) palette[i] = kOpaque | settings.palette[i];
    } else {
        AVFrame* rgb = encoder.rgb.get();
        CopyRows(picture, stride, rgb->data[0], rgb->linesize[0],
                 static_cast<std::size_t>(settings.width) * kRgbBytes, settings.height);
        sws_scale(encoder.toYuv.get(), rgb->data, rgb->linesize, 0, settings.height, frame->data,
                  frame->linesize);
    }
    frame->pts = encoder.next++;
    encoder.Send(frame);
}

void FinishVideo(VideoEncoder& encoder) {
    if (encoder.finished) return;
    encoder.finished = true;
    encoder.Send(nullptr);
    AVFormatContext* output = encoder.output.get();
    int result = av_write_trailer(output);
    if (result < 0) Fail("Cannot write", encoder.path, result, true);
    // A write error the buffer held back shows at the close.
    result = avio_closep(&output->pb);
    if (result < 0) Fail("Cannot write", encoder.path, result, true);
}

void WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb,
              std::size_t stride) {
    SilenceFfmpeg();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (codec == nullptr) throw EncodeError(path, "Cannot write: this FFmpeg has no PNG encoder");
    CodecContextPtr context = avcodec_alloc_context3_unique(codec);
    FramePtr frame = av_frame_alloc_unique();
    PacketPtr packet = av_packet_alloc_unique();
    if (!context || !frame || !packet) Fail("Cannot write", path, AVERROR(ENOMEM));
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    context->time_base = AVRational{1, 1};
    int result = avcodec_open2(context.get(), codec, nullptr);
    if (result < 0) Fail("Cannot encode", path, result);

    frame->format = AV_PIX_FMT_RGB24;
    frame->width = width;
    frame->height = height;
    result = av_frame_get_buffer(frame.get(), 0);
    if (result < 0) Fail("Cannot encode", path, result);
    CopyRows(rgb, stride, frame->data[0], frame->linesize[0],
             static_cast<std::size_t>(width) * kRgbBytes, height);
    result = avcodec_send_frame(context.get(), frame.get());
    if (result >= 0) result = avcodec_send_frame(context.get(), nullptr);
    if (result >= 0) result = avcodec_receive_packet(context.get(), packet.get());
    if (result < 0) Fail("Cannot encode", path, result);

    AVIOContext* io = nullptr;
    result = avio_open(&io, path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) Fail("Cannot create file", path, result);
    avio_write(io, packet->data, packet->size);
    avio_flush(io);
    const int writeError = io->error;
    result = avio_closep(&io);
    if (writeError < 0) Fail("Cannot write", path, writeError, true);
    if (result < 0) Fail("Cannot write", path, result, true);
}

}  // namespace platform
