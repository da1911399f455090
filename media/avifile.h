#pragma once
// The AVI file API on FFmpeg: open an AVI file, take one of its streams, and
// decode video frames by frame number into packed frames.
//
//   OpenAviFile(path) -> GetFileInfo -> GetStream(file, Video, 0) -> GetStreamInfo
//     -> OpenFrameDecoder(stream) -> GetFrame(decoder, i) ... -> release
//
// Every handle is a std::unique_ptr whose deleter releases it; a stream and a
// decoder keep the file they came from alive, so handles may go in any order.
// A file serves one frame decoder at a time, and each handle one thread.
//
// A packed frame is a 40-byte BITMAPINFOHEADER, then at 8 bits per pixel a
// colour table of biClrUsed entries (blue, green, red, 0), then the pixel rows
// bottom-up, each padded to 4 bytes. The decoder's default format is 8 bits with
// the source's own colour table for palettised video, 8 bits with a grey ramp
// for grey video, and 24-bit BGR for everything else.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "image/bmpformat.h"
#include "media/packedframe.h"

namespace platform {

enum class AviStreamType { kVideo, kAudio, kOther };

// A frame rectangle in pixels; right and bottom are exclusive.
struct AviRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct AviFileInfo {
    std::uint32_t streams = 0;
    // Frame size of the first video stream, 0 x 0 without one.
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct AviStreamInfo {
    AviStreamType type = AviStreamType::kOther;
    // One frame (or sample) lasts scale / rate seconds.
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    // The stream's first frame (the header's dwStart): a stream that starts
    // late has frames start to start + length - 1, on the stream's time.
    std::uint32_t start = 0;
    // The stream header's frame count, dropped frames included.
    std::uint32_t length = 0;
    AviRect frame;
};

class AviFile;
class AviStream;
class AviFrameDecoder;

struct AviFileDeleter {
    void operator()(AviFile* file) const noexcept;
};
struct AviStreamDeleter {
    void operator()(AviStream* stream) const noexcept;
};
struct AviFrameDecoderDeleter {
    void operator()(AviFrameDecoder* decoder) const noexcept;
};

using AviFilePtr = std::unique_ptr<AviFile, AviFileDeleter>;
using AviStreamPtr = std::unique_ptr<AviStream, AviStreamDeleter>;
using AviFrameDecoderPtr = std::unique_ptr<AviFrameDecoder, AviFrameDecoderDeleter>;

// Opens an AVI file (RIFF "AVI ", OpenDML included) for reading; null when the
// path is null or empty, the file is missing, is no regular file (a FIFO or a
// device is refused at once, never waited for) or is not an AVI file.
AviFilePtr OpenAviFile(const char* path);
// The same over bytes in memory, which must outlive every handle made from it.
AviFilePtr OpenAviMemory(std::span<const std::uint8_t> bytes);

bool GetFileInfo(const AviFile& file, AviFileInfo* info);

// Stream `number` (from 0) among the file's streams of `type`, in file order;
// null when there are not that many.
AviStreamPtr GetStream(const AviFile& file, AviStreamType type, int number);

bool GetStreamInfo(const AviStream& stream, AviStreamInfo* info);

// A decoder of the video stream to packed frames in its default format; null
// for a non-video stream or a codec that FFmpeg cannot decode.
AviFrameDecoderPtr OpenFrameDecoder(const AviStream& stream);

// Frame `index` in display order, on the stream's time: chunk n of the stream
// carries frame start + n, and a dropped frame (an empty chunk that the file
// lists) repeats the picture before it. Null when the frame is not in the file
// (before the stream's start, past its last chunk, or cut off), when its data
// cannot be decoded, and when it depends on data that cannot. The answer for a frame does not
// depend on the frames asked for before it. The memory is the decoder's and stays valid until its
// next GetFrame or its release.
const BITMAPINFOHEADER* GetFrame(AviFrameDecoder& decoder, std::int32_t index);
// The same frame as GetFrame gives, swapped into `into` for the caller to keep:
// the decoder keeps into's memory for a later frame. False when GetFrame
// gives null.
bool TakeFrame(AviFrameDecoder& decoder, std::int32_t index, PackedFrame& into);

}  // namespace platform
