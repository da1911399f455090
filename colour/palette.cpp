#include "colour/palette.h"

namespace colour {

const std::array<Linear, kC64Colours>& PaletteLinear() {
    static const std::array<Linear, kC64Colours> palette = [] {
        std::array<Linear, kC64Colours> linear{};
        for (int i = 0; i < kC64Colours; ++i)
            linear[std::size_t(i)] = LinearOf(tessaro::C64Palette[std::size_t(i)]);
        return linear;
    }();
    return palette;
}

}  // namespace colour
