#include "tests/support/ffmpegtool.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace testing_support {

namespace {

// The standard output of a shell command, and whether it ended with status 0.
bool Run(const std::string& command, std::string* output) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return false;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        output->append(buffer, got);
    return ::pclose(pipe.release()) == 0;
}

// Built by appending: GCC 12 at -O2 takes "'" + string for an overlapping copy
// (-Wrestrict).
std::string Quoted(const std::filesystem::path& path) {
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

}  // namespace

bool HaveFfmpeg() {
    return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0;
}

std::vector<std::vector<std::uint8_t>> DecodeRgb(const std::filesystem::path& path, int width,
                                                 int height) {
    std::string bytes;
    if (!Run("ffmpeg -nostdin -v error -i " + Quoted(path) + " -f rawvideo -pix_fmt rgb24 -",
             &bytes))
        return {};
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; at + size <= bytes.size(); at += size)
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    if (bytes.size() % size != 0) frames.clear();
    return frames;
}

VideoProbe ProbeVideo(const std::filesystem::path& path) {
    VideoProbe probe;
    std::string text;
    if (!Run("ffprobe -v error -select_streams v:0 -show_entries "
             "stream=codec_name,pix_fmt,width,height,avg_frame_rate:frame=best_effort_timestamp_"
             "time "
             "-of default=noprint_wrappers=1 " +
                 Quoted(path),
             &text))
        return probe;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "codec_name") probe.codec = value;
        if (key == "pix_fmt") probe.pixelFormat = value;
        if (key == "width") probe.width = std::atoi(value.c_str());
        if (key == "height") probe.height = std::atoi(value.c_str());
        if (key == "avg_frame_rate") probe.frameRate = value;
        if (key == "best_effort_timestamp_time") probe.times.push_back(std::atof(value.c_str()));
    }
    return probe;
}

}  // namespace testing_support
