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

const std::array<OkLab, kC64Colours>& PaletteOkLab() {
    static const std::array<OkLab, kC64Colours> palette = [] {
        std::array<OkLab, kC64Colours> lab{};
        for (int i = 0; i < kC64Colours; ++i)
            lab[std::size_t(i)] = OkLabOf(PaletteLinear()[std::size_t(i)]);
        return lab;
    }();
    return palette;
}

}  // namespace colour
