#pragma once
// Video files from pictures, on FFmpeg's encoders and muxers, and PNG images:
//
//   GIF    FFmpeg's GIF coder; pictures of palette indices, the palette given
//          once; the file loops for ever
//   MP4    H.264 (libx264) } from RGB pictures, turned into yuv420p (BT.601,
//   WebM   VP9 (libvpx)    } limited range, as the streams are tagged)
//
//   OpenVideoEncoder(path, settings) -> EncodeFrame(encoder, picture) ...
//     -> FinishVideo(encoder)
//
// The encoder is a std::unique_ptr whose deleter releases it; one released
// before FinishVideo leaves the file without its end. Failures throw
// EncodeError, whose message names the file and the cause.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

enum class VideoFormat { kGif, kMp4, kWebm };

struct VideoSettings {
    VideoFormat format = VideoFormat::kMp4;
    // Pixels; MP4 and WebM need even sizes (yuv420p halves the colour planes).
    int width = 0;
    int height = 0;
    // Frames per second, at least 1. A GIF's delays are whole hundredths of a
    // second, each frame's time rounded to the nearest one.
    int fps = 0;
    // GIF only: the colour of each index, 0xRRGGBB; at most 256 entries.
    std::vector<std::uint32_t> palette;
};

class EncodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class VideoEncoder;
struct VideoEncoderDeleter {
    void operator()(VideoEncoder* encoder) const noexcept;
};
using VideoEncoderPtr = std::unique_ptr<VideoEncoder, VideoEncoderDeleter>;

// Creates the file at `path` (an existing one is replaced) for a video of
// `settings`.
VideoEncoderPtr OpenVideoEncoder(const std::string& path, const VideoSettings& settings);

// Appends one picture, top row first, its rows `stride` bytes apart: one
// palette index a pixel for GIF, three bytes (red, green, blue) for the others.
void EncodeFrame(VideoEncoder& encoder, const std::uint8_t* picture, std::size_t stride);

// Encodes what the encoder still holds, ends the file and closes it.
void FinishVideo(VideoEncoder& encoder);

// Writes a PNG image of width x height pixels of three bytes (red, green,
// blue), rows `stride` bytes apart, to `path` (an existing file is replaced).
void WritePng(const std::string& path, int width, int height, const std::uint8_t* rgb,
              std::size_t stride);

}  // namespace platform
