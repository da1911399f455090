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
// EncodeError. The video encoders keep a fixed number of pictures under way,
// whatever the machine, and fewer above a megapixel, so their memory follows
// the picture's size, never the number of cores.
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

// A failure to write or encode: the file and the cause, as in
// "out.mp4: Cannot write (No space left on device)", and whether the file was
// created before the failure (and stays, as far as it was written).
class EncodeError : public std::runtime_error {
  public:
    EncodeError(const std::string& file, const std::string& cause, bool created = false)
        : std::runtime_error(file + ": " + cause), file_(file), cause_(cause), created_(created) {}

    const std::string& File() const { return file_; }
    const std::string& Cause() const { return cause_; }
    bool Created() const { return created_; }

  private:
    std::string file_;
    std::string cause_;
    bool created_;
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
