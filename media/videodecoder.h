#pragma once
// The decoder of a video stream as the frame sources of the decoded kind open
// it: frame and slice threads, a damaged packet failing where concealing it
// would leave the picture undefined, and the packets whose damage it reports.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "media/ffmpegptr.h"

namespace platform {

// The packets whose decoding met damage, by the numbers the caller gave them
// (SetNumber before each packet sent). A decoder reports the damage it meets in
// its log (errors, and the damaged blocks it conceals), from the thread that
// decodes the packet, whose context carries the number the packet was sent
// with (reordered_opaque). Its marks on
// the pictures themselves (decode_error_flags) are not reliable with frame
// threads: a picture shown after later ones is handed out with the marks it
// had when a later one's thread picked it, which may be before its own thread
// set them. The log is the same whatever the threads' timing.
class DecodeErrors {
  public:
    // Packets sent from now on carry `number`.
    static void SetNumber(AVCodecContext& codec, std::int64_t number) {
        codec.reordered_opaque = number;
    }
    // The numbers recorded since the last call.
    std::set<std::int64_t> Take();

  private:
    friend void RecordDecodeError(void* context, int level, const char* format, va_list arguments);
    std::mutex mutex_;
    std::set<std::int64_t> numbers_;
};

// A holder of the decoder keeps `errors` as long as `codec` (the codec's
// threads report into it): declared before it, so that it goes after it.
struct VideoDecoder {
    std::unique_ptr<DecodeErrors> errors;
    CodecContextPtr codec;
    bool reorders = false;   // the codec may give pictures out of decoding order
    bool intraOnly = false;  // every picture is a key picture
};

// Decoder threads as many as the codec finds useful.
inline constexpr int kAnyThreads = 0;

// Whether the decoder marks the picture as damaged: decoded with errors, or
// with damage concealed from the pictures around it. Reliable on one thread.
inline bool MarkedDamaged(const AVFrame& picture) {
    return picture.decode_error_flags != 0 || (picture.flags & AV_FRAME_FLAG_CORRUPT) != 0;
}

// The open decoder for `stream`, with `threads` threads; a null codec when
// FFmpeg has none for it or it cannot be opened.
VideoDecoder OpenVideoDecoder(const AVStream& stream, int threads = kAnyThreads);

}  // namespace platform
