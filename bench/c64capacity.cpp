// What the C64 exports hold and how long the player decodes: for each
// animation given (and for frames of random cells), the frames that fit in a
// .prg and in a .crt at 25 fps (the animation repeated as often as needed),
// the bytes a frame takes, and each frame's decoding in cycles against the
// cycles the player leaves to its decoder in the two fields of a frame.
//
//   c64capacity [ANIMATION.ani ...]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "animation/anifile.h"
#include "animation/c64program.h"

namespace {

using animation::FrameBytes;

// Frame `index` of a sequence of frames of random cells.
void NoiseFrame(std::int64_t index, FrameBytes& frame) {
    std::uint32_t state = static_cast<std::uint32_t>(index) * 2654435761u + 1;
    frame.fill(0);
    for (int half = 0; half < 2; ++half) {
        for (int at = 0; at < 1000; ++at) {
            state = state * 1664525u + 1013904223u;
            frame[static_cast<std::size_t>(half * 1024 + at)] =
                static_cast<std::uint8_t>(state >> 24);
        }
    }
}

// The frames of `medium` that fit: the count the export's message names.
std::int64_t FramesThatFit(animation::C64Medium medium, const animation::FrameReader& read) {
    constexpr std::int64_t kMany = 100000;
    try {
        animation::BuildC64File(medium, kMany, 25, read);
    } catch (const animation::AnimationError& error) {
        const std::string cause = error.Cause();
        const std::size_t at = cause.find("the first ");
        if (at != std::string::npos) return std::stoll(cause.substr(at + 10));
    }
    return kMany;
}

void Report(const std::string& name, std::int64_t frames, const animation::FrameReader& read) {
    const std::int64_t budget = 2 * animation::DecoderCyclesPerField();
    std::int64_t largest = 0;
    std::int64_t total = 0;
    std::int64_t bytes = 0;
    FrameBytes before;
    FrameBytes frame;
    for (std::int64_t n = 0; n < frames; ++n) {
        read(((n - 2) % frames + frames) % frames, before);
        read(n, frame);
        const std::vector<std::uint8_t> codes = animation::EncodeFrame(before, frame, budget);
        const std::int64_t cycles = animation::DecodeCycles(codes);
        largest = std::max(largest, cycles);
        total += cycles;
        bytes += static_cast<std::int64_t>(codes.size());
    }
    std::printf("%s: %lld frames, %.0f bytes a frame\n", name.c_str(),
                static_cast<long long>(frames), static_cast<double>(bytes) / frames);
    std::printf("  fit in a .prg: %lld, in a .crt: %lld\n",
                static_cast<long long>(FramesThatFit(animation::C64Medium::kProgram, read)),
                static_cast<long long>(FramesThatFit(animation::C64Medium::kCartridge, read)));
    std::printf(
        "  decoding a frame: %lld cycles at most, %.0f on average; the decoder has %lld "
        "cycles a field, %lld in the two fields of a frame at 25 fps\n",
        static_cast<long long>(largest), static_cast<double>(total) / frames,
        static_cast<long long>(animation::DecoderCyclesPerField()), static_cast<long long>(budget));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        for (int i = 1; i < argc; ++i) {
            const animation::AniFile file(argv[i]);
            animation::CheckHasFrames(file);
            const std::int64_t count = file.FrameCount();
            Report(argv[i], count, [&file, count](std::int64_t index, FrameBytes& frame) {
                file.ReadFrame(index % count, frame);
            });
        }
        constexpr std::int64_t kNoiseFrames = 100;
        Report("random cells", kNoiseFrames, [](std::int64_t index, FrameBytes& frame) {
            NoiseFrame(index % kNoiseFrames, frame);
        });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "c64capacity: %s\n", error.what());
        return 1;
    }
    return 0;
}
