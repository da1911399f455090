#pragma once
// The decoder of a video stream as the frame sources of the decoded kind open
// it: frame and slice threads, and a damaged packet failing where concealing
// it would leave the picture undefined.
#include "platform/ffmpegptr.h"

namespace platform {

struct VideoDecoder {
    CodecContextPtr codec;
    bool reorders = false;   // the codec may give pictures out of decoding order
    bool intraOnly = false;  // every picture is a key picture
};

// Decoder threads as many as the codec finds useful.
inline constexpr int kAnyThreads = 0;

// The open decoder for `stream`, with `threads` threads; a null codec when
// FFmpeg has none for it or it cannot be opened.
VideoDecoder OpenVideoDecoder(const AVStream& stream, int threads = kAnyThreads);

}  // namespace platform
