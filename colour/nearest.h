#pragma once
// The C64 colour nearest a colour by the CIEDE2000 difference (of two at the
// same difference the lower index).
//
// NearestColours answers through a table of the 32 x 32 x 32 cubes of colour
// values that share the top five bits of each channel, each cube made when a
// colour of it is first asked for: the C64 colours that come within
// kCandidateMargin of the nearest at one of the cube's corners or its
// centre. A cube with one such colour gives it at once; a colour of a cube
// on the border between two colours is measured against the few it lists.
// The margin is far wider than a difference changes across a cube, so the
// answer is always the nearest of all 16 (the tests check it against
// measuring all 16).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "colour/lab.h"
#include "converter/quantiser.h"

namespace colour {

// The nearest of all 16 to a colour in CIE L*a*b*, measured.
tessaro::C64Index NearestC64(const CieLab& colour);

class NearestColours {
  public:
    NearestColours();

    // The nearest of a colour value (red in bits 0-7; bits 24-31 ignored):
    // NearestC64(CieLabOf(LinearOf(colour))).
    tessaro::C64Index Of(platform::ColourValue colour);
    // Of each colour, into indices[0 .. colours.size()).
    void Row(std::span<const platform::ColourValue> colours, tessaro::C64Index* indices);

    // The C64 colours that may be the nearest of a colour of the cube that
    // holds `colour` (bit i for index i).
    std::uint16_t Candidates(platform::ColourValue colour);

    // How far (CIEDE2000) from the nearest at a corner or the centre of a cube
    // a colour may be and still be listed.
    static constexpr double kCandidateMargin = 5.0;

  private:
    std::vector<std::uint16_t> cubes_;  // 0: not made yet
};

}  // namespace colour
