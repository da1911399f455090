#pragma once
// A video clip read frame by frame, for converting it straight to an animation:
// an AVI file as the frame extractor reads it, and besides it any container and
// codec FFmpeg reads (MP4, MKV, MOV, WebM, GIF ...) through its first video
// stream.
//
// Frame numbers:
//   - AVI: the stream's time, as the AVI file API gives it (avifile.h): its
//     chunks are frames start to start + length - 1 (start is 0 but for a
//     stream whose header says it starts late), a dropped frame repeats the picture before it, a
//     frame whose data is not in the file or cannot be decoded cannot be read,
//     and pictures of a stream with B-frames come in display order.
//   - Any other container: from 0, frame n is the n-th picture the decoder
//     gives from the stream's start, in display order. No picture is repeated or left out
//     for its timestamp: a clip of variable frame rate gives each of its
//     pictures once, in order, however long each is meant to be shown (and a
//     picture the decoder cannot make is not counted).
// A frame's picture does not depend on the frames read before it. Reading on
// from a frame is as fast as decoding; going back, or far forward, decodes from
// the nearest key frame known, or from the start.
//
// Pictures come as the frame extractor has them: the packed frame of the AVI
// file API (24-bit BGR, or 8 bits with the clip's colour table or a grey ramp,
// converted exactly as the ffmpeg command converts to BGR24), or the colour
// values of a rectangle of it exactly as the converter reads those pixels from
// the BMP file the extractor writes for that frame (red in bits 0-7, green
// 8-15, blue 16-23, nothing above), with only the rectangle converted from the
// decoder's pixel format (see media/pictureconverter.h for the formats
// where whole rows of it are).
//
// One thread at a time.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "image/bitmap.h"
#include "image/bmpformat.h"
#include "media/packedframe.h"

namespace platform {

class VideoFile {
  public:
    // Why Open gave null.
    enum class OpenFailure {
        kNoFile,         // the path names no regular file
        kNoContainer,    // the file is no container FFmpeg reads
        kNoVideoStream,  // the container holds no video stream
        kNoDecoder,      // FFmpeg cannot decode the stream's codec
    };

    // Opens the clip at `path`, its decoder (if it needs one) with
    // `decoderThreads` threads; 0 lets it take as many as the codec finds
    // useful (libavcodec: one per core and one more, up to 16). Each frame
    // thread of a codec that decodes several pictures at once (H.264, MPEG-4)
    // holds pictures of its own, so the count bounds the memory they take.
    // Frames of an AVI file whose chunks make their pictures alone, asked for
    // in turn, are made ahead on as many threads at most, several at once.
    // Null when the path names no regular file (a FIFO or a device is refused
    // at once), no container FFmpeg reads, one without a video stream, or a
    // codec FFmpeg cannot decode; `failure`, when given, then says which.
    static std::unique_ptr<VideoFile> Open(const char* path, OpenFailure* failure = nullptr,
                                           int decoderThreads = 0);
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // Whether the clip is read as an AVI file.
    bool IsAvi() const;
    // Whether each frame is read from its own chunk alone: an AVI file of
    // uncompressed or intra-only video (MJPEG, Huffyuv ...). Frames far apart
    // then cost no more than frames in turn, so several VideoFiles of the clip
    // can share its frames among them.
    bool FramesDecodeAlone() const;
    // The frame size the file states.
    std::int32_t Width() const;
    std::int32_t Height() const;
    // The first frame's number: an AVI stream header's start, else 0.
    std::int64_t FirstFrame() const;
    // How many frames the file states: an AVI stream header's length (dropped
    // frames included); elsewhere the stream's frame count where the container
    // keeps one. nullopt: the frames run until a read gives kEnd.
    std::optional<std::int64_t> FrameCount() const;

    enum class Result {
        kFrame,       // the frame was read
        kEnd,         // no such frame: before the first, or past the clip's last
        kUnreadable,  // the frame cannot be read (AVI: its data is missing or damaged;
                      // elsewhere also any frame past the last picture of a file
                      // found cut short, see StreamFrameSource::CutShort)
    };

    // Frame `frame` as a packed frame, valid until the next call on this file.
    Result GetFrame(std::int64_t frame, const BITMAPINFOHEADER** packed);
    // The same frame swapped into `into` for the caller to keep; the file keeps
    // into's memory for a later frame.
    Result TakeFrame(std::int64_t frame, PackedFrame& into);

    // The colour values of the rectangle of `width` x `height` pixels at (x, y)
    // of frame `frame`, row after row into `colours` (width x height values);
    // pixels outside the frame read kOutsideColour. The frame's size goes to
    // `frameWidth` and `frameHeight`.
    Result GetColours(std::int64_t frame, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height, std::span<ColourValue> colours, std::int32_t* frameWidth,
                      std::int32_t* frameHeight);

  private:
    struct Impl;
    explicit VideoFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
