// Writes the nearest colour table (colour/nearest.h) as the body of a C++
// array: NearestC64 of each cube's centre, two cubes a byte.
#include <cstdio>

#include "colour/nearest.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: nearesttable OUT.inc\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
    for (int cube = 0; cube < colour::kNearestCubes; cube += 2) {
        const int low = colour::NearestC64(colour::CieLabOf(colour::NearestCubeCentre(cube)));
        const int high = colour::NearestC64(colour::CieLabOf(colour::NearestCubeCentre(cube + 1)));
        std::fprintf(out, "0x%02x,%s", high << 4 | low, (cube / 2) % 16 == 15 ? "\n" : "");
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
