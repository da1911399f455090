#include "tests/support/anifixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace testing_support {

const std::uint8_t kPaletteRgb[16][3] = {
    {0, 0, 0},       {255, 255, 255}, {104, 55, 43},  {112, 164, 178},
    {111, 61, 134},  {88, 141, 67},   {53, 40, 121},  {184, 199, 111},
    {111, 79, 37},   {67, 57, 0},     {154, 103, 89}, {68, 68, 68},
    {108, 108, 108}, {154, 210, 132}, {108, 94, 181}, {149, 149, 149},
};

animation::FrameBytes PackFrame(const CellColours& colours) {
    animation::FrameBytes frame{};
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 80; ++x) {
            const int at = (y % 2) * 1024 + (y / 2) * 40 + x / 2;
            const int index = colours(x, y) & 0x0F;
            frame[static_cast<std::size_t>(at)] |=
                static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
        }
    }
    return frame;
}

animation::FrameBytes NoiseFrame(std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    return PackFrame([&state](int, int) {
        state = state * 1664525u + 1013904223u;  // a linear congruential sequence
        return static_cast<int>(state >> 28);
    });
}

animation::FrameBytes DrawnFrame(int step) {
    return PackFrame([step](int x, int y) {
        const int dx = x - 10 - 3 * step;
        const int dy = y - 25;
        if (dx * dx + dy * dy < 64) return 7;
        return (x / 5) % 16;
    });
}

void WriteAni(const std::filesystem::path& path, const std::vector<animation::FrameBytes>& frames,
              std::size_t tail) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const animation::FrameBytes& frame : frames)
        out.write(reinterpret_cast<const char*>(frame.data()),
                  static_cast<std::streamsize>(frame.size()));
    // The start of a frame, as a run that failed midway leaves it.
    const animation::FrameBytes partial = NoiseFrame(static_cast<std::uint32_t>(tail));
    out.write(reinterpret_cast<const char*>(partial.data()),
              static_cast<std::streamsize>(std::min(tail, partial.size())));
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testing_support
