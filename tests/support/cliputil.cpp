#include "tests/support/cliputil.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "samples/aviwriter.h"
#include "samples/writefile.h"

namespace testing_support {

void MakeClip(const std::filesystem::path& path, int frames, int width, int height) {
    samples::AviVideo video;
    video.width = width;
    video.height = height;
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    for (int f = 0; f < frames; ++f) {
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(rowBytes) * height);
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(f + i);
        video.frames.push_back(std::move(rows));
    }
    if (!samples::WriteAvi(path.string(), video)) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void MakeAudioOnlyClip(const std::filesystem::path& path) {
    if (!samples::WriteFileBytes(path.string(), samples::MakeAudioOnlyAvi(8000, 800))) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace testing_support
