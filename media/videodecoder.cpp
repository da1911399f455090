#include "media/videodecoder.h"

#include <string_view>
#include <utility>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace platform {

namespace {

// What libavcodec's error resilience reports of a picture whose damaged blocks
// it conceals (H.264, MPEG-1, 2 and 4, H.263), as information: a slice that
// ends early is concealed without an error reported.
constexpr std::string_view kConcealing = "concealing ";

}  // namespace

// FFmpeg's log, which the programs never print: the errors and concealments a
// decoder opened here (its context's opaque is its DecodeErrors; no other
// codec context of the programs has one) reports, by the packet it decodes.
void RecordDecodeError(void* context, int level, const char* format, va_list /*arguments*/) {
    const bool damage =
        level <= AV_LOG_ERROR || (level <= AV_LOG_INFO && format != nullptr &&
                                  std::string_view(format).starts_with(kConcealing));
    if (!damage || context == nullptr ||
        *static_cast<const AVClass* const*>(context) != avcodec_get_class())
        return;
    const auto* codec = static_cast<const AVCodecContext*>(context);
    auto* errors = static_cast<DecodeErrors*>(codec->opaque);
    if (errors == nullptr) return;
    const std::lock_guard lock(errors->mutex_);
    errors->numbers_.insert(codec->reordered_opaque);
}

std::set<std::int64_t> DecodeErrors::Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(numbers_, {});
}

VideoDecoder OpenVideoDecoder(const AVStream& stream, int threads) {
    VideoDecoder decoder;
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return decoder;
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) return decoder;
    CodecContextPtr context = avcodec_alloc_context3_unique(codec);
    if (!context || avcodec_parameters_to_context(context.get(), stream.codecpar) < 0)
        return decoder;
    // A frame size the decoder refuses is a damaged header's (65535 x 65535
    // over pictures of 640 x 480): the pictures tell their own size.
    if (av_image_check_size2(context->width, context->height, context->max_pixels, AV_PIX_FMT_NONE,
                             0, nullptr) < 0)
        context->width = context->height = 0;
    context->pkt_timebase = stream.time_base;
    context->thread_count = threads;
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    const int props = descriptor != nullptr ? descriptor->props : 0;
    // A damaged packet that an intra-only decoder (MJPEG) takes without a word
    // leaves parts of the picture as an earlier one left the reused memory:
    // such a packet fails instead. Not with frame threads, where libavcodec 5.1
    // does not survive it, nor for codecs that predict from earlier pictures,
    // whose decoders conceal the damage from the pictures they have.
    if ((props & AV_CODEC_PROP_INTRA_ONLY) != 0 &&
        ((codec->capabilities & AV_CODEC_CAP_FRAME_THREADS) == 0 || threads == 1))
        context->err_recognition |= AV_EF_EXPLODE;
    static std::once_flag logging;
    std::call_once(logging, [] { av_log_set_callback(&RecordDecodeError); });
    decoder.errors = std::make_unique<DecodeErrors>();
    context->opaque = decoder.errors.get();
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return decoder;
    decoder.codec = std::move(context);
    decoder.reorders = (props & AV_CODEC_PROP_REORDER) != 0;
    decoder.intraOnly = (props & AV_CODEC_PROP_INTRA_ONLY) != 0;
    return decoder;
}

}  // namespace platform
