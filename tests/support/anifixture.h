#pragma once
// Animation files for the tests, packed here from cell colours by the file's
// layout (even rows in the first 1024 bytes, odd rows in the second, two cells
// a byte, the left one in the high four bits), independently of the
// converter's frame writer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "animation/anifile.h"
#include "tests/support/scratchdir.h"

namespace testing_support {

// Colour index 0-15 of cell (x, y) of a frame.
using CellColours = std::function<int(int x, int y)>;

animation::FrameBytes PackFrame(const CellColours& colours);

// A frame whose every cell has a colour from a fixed pseudo-random sequence
// of `seed`: neighbouring cells mostly differ, the hardest case for a codec.
animation::FrameBytes NoiseFrame(std::uint32_t seed);

// A drawn frame: a ball of colour 7 (9 cells across) on bars of all 16
// colours, `step` times 3 cells right of the left edge, so that a frame
// differs from the one before in a few hundred cells.
animation::FrameBytes DrawnFrame(int step);

// Writes the frames, then the first `tail` bytes (below 2048) of a frame. Throws
// on failure.
void WriteAni(const std::filesystem::path& path, const std::vector<animation::FrameBytes>& frames,
              std::size_t tail = 0);

// The red, green and blue bytes of each C64 colour index as the converter's
// preview shows it, written out here from the colour table.
extern const std::uint8_t kPaletteRgb[16][3];

}  // namespace testing_support
