// Writes the project's sample media, all of it the same animated test picture:
//   make_samples <frames folder> <frame count> <clip file> <clip frames> <clip fps>
// gives <folder>/f0000.bmp ... (named as the frame extractor names them) for
// the converter, and an uncompressed 24-bit AVI clip for the extractor.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "samples/aviwriter.h"
#include "samples/testpicture.h"
#include "samples/writefile.h"

namespace {

bool WriteFrames(const std::filesystem::path& folder, int count) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string prefix = (folder / "f").string();
    for (int i = 0; i < count; ++i) {
        const std::string path = samples::FrameFileName(prefix, i);
        if (!samples::WriteFileBytes(path, samples::TestPictureBmp(i, count))) {
            std::fprintf(stderr, "make_samples: cannot create %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

bool WriteClip(const std::filesystem::path& path, int count, int fps) {
    samples::AviVideo video;
    video.width = samples::kPictureWidth;
    video.height = samples::kPictureHeight;
    video.fps = static_cast<std::uint32_t>(fps);
    for (int i = 0; i < count; ++i)
        video.frames.push_back(samples::DrawTestPicture(i, count).pixels);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (!samples::WriteAvi(path.string(), video)) {
        std::fprintf(stderr, "make_samples: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: make_samples <frames folder> <frame count> <clip file> <clip frames> "
                     "<clip fps>\n");
        return 2;
    }
    try {
        if (!WriteFrames(argv[1], std::atoi(argv[2]))) return 1;
        if (!WriteClip(argv[3], std::atoi(argv[4]), std::atoi(argv[5]))) return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
