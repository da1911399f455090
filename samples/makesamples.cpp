// Writes the sample frames the converter opens from scripts/run:
//   make_samples <frames folder> <frame count>
// gives <folder>/f0000.bmp ... named as the frame extractor names them.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "extractor/bmpwriter.h"
#include "samples/testpicture.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_samples <frames folder> <frame count>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = std::atoi(argv[2]);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string prefix = (folder / "f").string();
    try {
        for (int i = 0; i < count; ++i) {
            const samples::PackedFrame frame = samples::DrawTestPicture(i, count);
            if (!kelvado::WriteFrameBmp(prefix, frame.pixels.data(), &frame.header, i)) {
                std::fprintf(stderr, "make_samples: cannot create %s\n",
                             kelvado::FrameFileName(prefix, i).c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
