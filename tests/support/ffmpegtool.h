#pragma once
// The ffmpeg and ffprobe commands as an independent decoder of the files the
// exporter writes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Whether both commands are on the PATH.
bool HaveFfmpeg();

// Every frame of `path` decoded by ffmpeg to top-down RGB24 of width x height;
// empty when ffmpeg fails.
std::vector<std::vector<std::uint8_t>> DecodeRgb(const std::filesystem::path& path, int width,
                                                 int height);

// What ffprobe reads from the first video stream, every frame counted.
struct VideoProbe {
    std::string codec;        // codec_name, e.g. "h264"
    std::string pixelFormat;  // pix_fmt, e.g. "yuv420p"
    int width = 0;
    int height = 0;
    std::string frameRate;      // avg_frame_rate, e.g. "25/1"
    std::vector<double> times;  // each decoded frame's time in seconds
};
VideoProbe ProbeVideo(const std::filesystem::path& path);

}  // namespace testing_support
