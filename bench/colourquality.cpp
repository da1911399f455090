// The quality benchmark's helper (bench/colours_vs_paletteuse.sh runs it):
// 80 x 50 frames as raw RGB (three bytes a cell, frame after frame), made,
// converted and measured.
//
//   colourquality scale CLIP OUT.rgb fit|fill   the clip's frames scaled as
//                                               c64anim convert --fit (--fill)
//                                               scales them
//   colourquality ani IN.ani OUT.rgb            an animation's frames in the
//                                               player's colours
//   colourquality palette OUT.rgb               the 16 colours as a 16 x 16
//                                               palette image (rows alike)
//   colourquality try REF.rgb OUT.rgb MODE [setting=value...]
//                                               the frames converted by a
//                                               kernel of the colour core
//   colourquality measure REF.rgb OUT.rgb       the mean difference and flicker
//   colourquality nearest                       the nearest colour table against
//                                               measuring all 16, for every
//                                               24-bit colour
//
// The measure: both pictures in linear light, blurred by a Gaussian of
// sigma = 1 cell (what the eye averages at a viewing distance; near the edges
// over the cells there are), then the CIEDE2000 difference of each cell,
// averaged over every cell of every frame. Flicker: the share of cells whose
// colour differs from the frame before.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "animation/anifile.h"
#include "animation/framerenderer.h"
#include "colour/dither.h"
#include "colour/gridscaler.h"
#include "colour/lab.h"
#include "colour/nearest.h"
#include "colour/palette.h"
#include "pipeline/clipframes.h"

namespace {

constexpr int kColumns = tessaro::kGridColumns;
constexpr int kRows = tessaro::kGridRows;
constexpr int kCells = kColumns * kRows;
constexpr std::size_t kFrameBytes = std::size_t(kCells) * 3;

using Frame = std::vector<std::uint8_t>;  // kFrameBytes

std::vector<Frame> ReadFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot open\n";
        std::exit(1);
    }
    std::vector<Frame> frames;
    Frame frame(kFrameBytes);
    while (in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(kFrameBytes)))
        frames.push_back(frame);
    return frames;
}

void WriteFrames(const std::string& path, const std::vector<Frame>& frames) {
    std::ofstream out(path, std::ios::binary);
    for (const Frame& frame : frames)
        out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    if (!out) {
        std::cerr << path << ": cannot write\n";
        std::exit(1);
    }
}

platform::ColourValue ValueAt(const Frame& frame, int cell) {
    const std::uint8_t* rgb = &frame[std::size_t(cell) * 3];
    return platform::ColourValue{rgb[0]} | platform::ColourValue{rgb[1]} << 8 |
           platform::ColourValue{rgb[2]} << 16;
}

void SetValue(Frame& frame, int cell, platform::ColourValue colour) {
    std::uint8_t* rgb = &frame[std::size_t(cell) * 3];
    rgb[0] = std::uint8_t(colour);
    rgb[1] = std::uint8_t(colour >> 8);
    rgb[2] = std::uint8_t(colour >> 16);
}

int Scale(const std::string& clip, const std::string& out, const std::string& framing) {
    colour::GridScaler scaler(framing == "fill" ? colour::Framing::kFill : colour::Framing::kFit,
                              0);
    pipeline::ClipFrames frames(clip, 8);
    pipeline::FrameWindow window;
    std::vector<Frame> scaled;
    for (std::int32_t i = 0; frames.ReadScaled(i, scaler, window); ++i) {
        Frame frame(kFrameBytes);
        for (int cell = 0; cell < kCells; ++cell)
            SetValue(frame, cell, window.colours[std::size_t(cell)]);
        scaled.push_back(frame);
    }
    WriteFrames(out, scaled);
    return 0;
}

int Ani(const std::string& in, const std::string& out) {
    const animation::AniFile file(in);
    std::vector<Frame> frames;
    animation::FrameBytes bytes;
    for (std::int64_t i = 0; i < file.FrameCount(); ++i) {
        file.ReadFrame(i, bytes);
        Frame frame(kFrameBytes);
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x)
                SetValue(frame, y * kColumns + x,
                         tessaro::C64Palette[animation::CellIndex(bytes, x, y)]);
        frames.push_back(frame);
    }
    WriteFrames(out, frames);
    return 0;
}

int Palette(const std::string& out) {
    Frame image(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            SetValue(image, y * 16 + x, tessaro::C64Palette[std::size_t(x)]);
    WriteFrames(out, {image});
    return 0;
}

// A frame in linear light, blurred by a Gaussian of sigma 1 cell.
std::vector<colour::Linear> Blurred(const Frame& frame) {
    constexpr int kReach = 3;
    double weights[2 * kReach + 1];
    for (int d = -kReach; d <= kReach; ++d) weights[d + kReach] = std::exp(-0.5 * d * d);
    std::vector<colour::Linear> linear(kCells);
    for (int cell = 0; cell < kCells; ++cell)
        linear[std::size_t(cell)] = colour::LinearOf(ValueAt(frame, cell));
    const auto pass = [&](const std::vector<colour::Linear>& in, int dx, int dy) {
        std::vector<colour::Linear> out(kCells);
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kColumns; ++x) {
                double r = 0, g = 0, b = 0, total = 0;
                for (int d = -kReach; d <= kReach; ++d) {
                    const int sx = x + d * dx;
                    const int sy = y + d * dy;
                    if (sx < 0 || sx >= kColumns || sy < 0 || sy >= kRows) continue;
                    const colour::Linear& c = in[std::size_t(sy * kColumns + sx)];
                    const double w = weights[d + kReach];
                    r += w * c.r;
                    g += w * c.g;
                    b += w * c.b;
                    total += w;
                }
                out[std::size_t(y * kColumns + x)] = {float(r / total), float(g / total),
                                                      float(b / total)};
            }
        }
        return out;
    };
    return pass(pass(linear, 1, 0), 0, 1);
}

void Measure(const std::vector<Frame>& reference, const std::vector<Frame>& result) {
    if (reference.size() != result.size() || reference.empty()) {
        std::cerr << "the frame counts differ: " << reference.size() << " and " << result.size()
                  << "\n";
        std::exit(1);
    }
    double difference = 0;
    double changed = 0;
    for (std::size_t f = 0; f < reference.size(); ++f) {
        const std::vector<colour::Linear> a = Blurred(reference[f]);
        const std::vector<colour::Linear> b = Blurred(result[f]);
        for (int cell = 0; cell < kCells; ++cell)
            difference += colour::Ciede2000(colour::CieLabOf(a[std::size_t(cell)]),
                                            colour::CieLabOf(b[std::size_t(cell)]));
        if (f > 0)
            for (int cell = 0; cell < kCells; ++cell)
                changed += ValueAt(result[f], cell) != ValueAt(result[f - 1], cell);
    }
    const double frames = double(reference.size());
    std::printf("difference %.3f flicker %.4f frames %zu\n", difference / (frames * kCells),
                reference.size() > 1 ? changed / ((frames - 1) * kCells) : 0.0, reference.size());
}

// OKLab (Ottosson 2020) of a colour in linear light: the other perceptual
// space the converter's nearest colour was measured in.
struct OkLab {
    float l, a, b;
};

OkLab OkLabOf(const colour::Linear& c) {
    const float l = std::cbrt(0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b);
    const float m = std::cbrt(0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b);
    const float s = std::cbrt(0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// The nearest C64 colour by the plain OKLab distance, measured.
tessaro::C64Index NearestInOkLab(platform::ColourValue colour) {
    const OkLab x = OkLabOf(colour::LinearOf(colour));
    tessaro::C64Index best = 0;
    float bestDistance = 1e30f;
    for (int i = 0; i < colour::kC64Colours; ++i) {
        const OkLab y = OkLabOf(colour::PaletteLinear()[std::size_t(i)]);
        const float d =
            (x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b);
        if (d < bestDistance) {
            bestDistance = d;
            best = tessaro::C64Index(i);
        }
    }
    return best;
}

int CheckNearest() {
    // One thread a blue value, eight at a time.
    std::vector<std::thread> threads;
    std::mutex mutex;
    long other = 0;
    double worst = 0;
    std::atomic<int> next = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            long count = 0;
            double most = 0;
            const auto difference = [](const colour::CieLab& lab, int index) {
                return colour::Ciede2000(
                    lab, colour::CieLabOf(colour::PaletteLinear()[std::size_t(index)]));
            };
            for (int b = next++; b < 256; b = next++)
                for (int g = 0; g < 256; ++g)
                    for (int r = 0; r < 256; ++r) {
                        const platform::ColourValue c = platform::ColourValue(r) |
                                                        platform::ColourValue(g) << 8 |
                                                        platform::ColourValue(b) << 16;
                        const colour::CieLab lab = colour::CieLabOf(colour::LinearOf(c));
                        const int table = colour::NearestC64(c);
                        const int measured = colour::NearestC64(lab);
                        if (table == measured) continue;
                        ++count;
                        most = std::max(most, difference(lab, table) - difference(lab, measured));
                    }
            const std::lock_guard lock(mutex);
            other += count;
            worst = std::max(worst, most);
        });
    for (std::thread& thread : threads) thread.join();
    std::printf(
        "%ld of 16777216 colours (%.2f %%) get another colour than the nearest of all 16, "
        "at most %.3f CIEDE2000 farther\n",
        other, 100.0 * double(other) / 16777216.0, worst);
    return 0;
}

int Try(const std::string& in, const std::string& out, const std::string& mode, int argc,
        char** argv) {
    colour::DitherSettings settings;
    for (int i = 0; i < argc; ++i) {
        const std::string setting = argv[i];
        const std::size_t equals = setting.find('=');
        const std::string name = setting.substr(0, equals);
        const std::string value = setting.substr(equals + 1);
        if (name == "map")
            settings.mapSide = std::stoi(value);
        else if (name == "mixshare")
            settings.mixErrorShare = std::stof(value);
        else if (name == "share")
            settings.errorShare = std::stof(value);
        else if (name == "keep")
            settings.keepMargin = std::stof(value);
        else if (name == "kernel")
            settings.kernel = value == "sierralite" ? colour::DitherSettings::Kernel::kSierraLite
                              : value == "sierra2"
                                  ? colour::DitherSettings::Kernel::kSierra2
                                  : colour::DitherSettings::Kernel::kFloydSteinberg;
        else {
            std::cerr << "unknown setting " << setting << "\n";
            return 2;
        }
    }
    const std::vector<Frame> reference = ReadFrames(in);
    std::vector<Frame> result;
    const colour::Dither dither = mode == "ordered"     ? colour::Dither::kOrdered
                                  : mode == "diffusion" ? colour::Dither::kDiffusion
                                                        : colour::Dither::kNone;
    colour::CellColours cells(dither, settings);
    std::vector<platform::ColourValue> colours(kCells);
    std::vector<tessaro::C64Index> indices(kCells);
    for (const Frame& frame : reference) {
        for (int cell = 0; cell < kCells; ++cell) colours[std::size_t(cell)] = ValueAt(frame, cell);
        if (mode == "luma")
            tessaro::LumaToC64Row(colours, indices.data());
        else if (mode == "nearest-oklab")
            for (int cell = 0; cell < kCells; ++cell)
                indices[std::size_t(cell)] = NearestInOkLab(colours[std::size_t(cell)]);
        else
            cells.Quantise(colours, kColumns, kRows, indices.data());
        Frame converted(kFrameBytes);
        for (int cell = 0; cell < kCells; ++cell)
            SetValue(converted, cell, tessaro::C64Palette[indices[std::size_t(cell)]]);
        result.push_back(converted);
    }
    WriteFrames(out, result);
    Measure(reference, result);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "scale" && argc == 5) return Scale(argv[2], argv[3], argv[4]);
        if (command == "ani" && argc == 4) return Ani(argv[2], argv[3]);
        if (command == "palette" && argc == 3) return Palette(argv[2]);
        if (command == "nearest" && argc == 2) return CheckNearest();
        if (command == "try" && argc >= 5)
            return Try(argv[2], argv[3], argv[4], argc - 5, argv + 5);
        if (command == "measure" && argc == 4) {
            Measure(ReadFrames(argv[2]), ReadFrames(argv[3]));
            return 0;
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    std::cerr << "usage: colourquality scale|ani|palette|try|measure ... (see the source)\n";
    return 2;
}
