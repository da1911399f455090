// Exported C64 programs and cartridges run in a cycle-exact C64: VICE's x64sc
// core in headless Chromium (tests/c64/c64run.js), one screen taken a field.
// Every screen is one frame of the animation as the renderer draws it, cell
// for cell, with the emulator's palette mapped to colour indices; only the
// cells the VIC-II cannot fetch on a forced bad line (the first six of each
// odd row) are left out, and they must show light grey. The frames come in
// order, looping, each for the fields its rate gives.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "animation/exporter.h"
#include "animation/framerenderer.h"
#include "tests/support/anifixture.h"

namespace {

namespace fs = std::filesystem;
using animation::FrameBytes;
using testing_support::DrawnFrame;
using testing_support::NoiseFrame;

// The emulator's raw frame: 384 x 272, the display window's 320 x 200 at 32, 35.
constexpr int kWidth = 384;
constexpr int kHeight = 272;
constexpr int kLeft = 32;
constexpr int kTop = 35;
constexpr int kCell = animation::kCellPixels;
// The cells a forced bad line cannot fetch: the first three character columns
// (six cells) of every odd row. They show the VIC-II's $FF: light grey.
constexpr int kUnfetchedCells = 6;
constexpr int kLightGrey = 15;

// x64sc's palette, as its screen shows colour indices 0-15 (read once from
// its screen of a frame of all 16 colours).
constexpr std::uint32_t kEmulatorPalette[16] = {
    0x000000, 0xffffff, 0x814738, 0x84bdcc, 0x924e98, 0x67ab62, 0x4436a9, 0xd0de6b,
    0x8c662b, 0x5b4e00, 0xb87f70, 0x575757, 0x868686, 0xa6e9a0, 0x8274e8, 0xaeaeae,
};

// One screen as colour indices a pixel; -1 where a pixel is no palette colour.
using Screen = std::vector<int>;

Screen ReadScreen(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> rgb{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
    EXPECT_EQ(rgb.size(), std::size_t{kWidth * kHeight * 3}) << path;
    std::map<std::uint32_t, int> index;
    for (int i = 0; i < 16; ++i) index[kEmulatorPalette[i]] = i;
    Screen screen(rgb.size() / 3, -1);
    for (std::size_t p = 0; p < screen.size(); ++p) {
        const std::uint32_t colour =
            std::uint32_t{rgb[3 * p]} << 16 | std::uint32_t{rgb[3 * p + 1]} << 8 | rgb[3 * p + 2];
        if (const auto found = index.find(colour); found != index.end()) screen[p] = found->second;
    }
    return screen;
}

bool Unfetched(int x, int y) {
    return y % 2 == 1 && x < kUnfetchedCells;
}

// What is wrong with `screen` as a picture of the player's kind: a border of
// another colour than black, a cell not of one colour, an unfetched cell not
// light grey. Empty when nothing is.
std::string Fault(const Screen& screen) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool window = x >= kLeft && x < kLeft + animation::kScreenWidth && y >= kTop &&
                                y < kTop + animation::kScreenHeight;
            const int colour = screen[static_cast<std::size_t>(y * kWidth + x)];
            if (!window && colour != 0)
                return "the border at " + std::to_string(x) + ", " + std::to_string(y) +
                       " is colour " + std::to_string(colour);
            if (!window) continue;
            const int cx = (x - kLeft) / kCell;
            const int cy = (y - kTop) / kCell;
            const int first =
                screen[static_cast<std::size_t>((kTop + cy * kCell) * kWidth + kLeft + cx * kCell)];
            if (colour != first || colour < 0)
                return "cell " + std::to_string(cx) + ", " + std::to_string(cy) +
                       " is not of one palette colour";
            if (Unfetched(cx, cy) && colour != kLightGrey)
                return "unfetched cell " + std::to_string(cx) + ", " + std::to_string(cy) +
                       " is colour " + std::to_string(colour);
        }
    }
    return {};
}

// Whether the screen shows `frame`: every cell as the renderer draws it,
// the unfetched ones left out.
bool Shows(const Screen& screen, const FrameBytes& frame) {
    std::vector<std::uint8_t> picture(animation::kScreenWidth * animation::kScreenHeight);
    animation::RenderIndices(frame, 1, picture.data(), animation::kScreenWidth);
    for (int cy = 0; cy < tessaro::kGridRows; ++cy) {
        for (int cx = 0; cx < tessaro::kGridColumns; ++cx) {
            if (Unfetched(cx, cy)) continue;
            const int want = picture[static_cast<std::size_t>(cy * kCell * animation::kScreenWidth +
                                                              cx * kCell)];
            const int got =
                screen[static_cast<std::size_t>((kTop + cy * kCell) * kWidth + kLeft + cx * kCell)];
            if (got != want) return false;
        }
    }
    return true;
}

struct Case {
    const char* name;
    std::vector<FrameBytes> frames;
    double fps;
    const char* output;  // .prg or .crt
    int warmup;          // fields before the first screen taken
    int fields;          // screens taken, one a field
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::vector<FrameBytes> Noise(int count) {
    std::vector<FrameBytes> frames;
    for (int i = 0; i < count; ++i) frames.push_back(NoiseFrame(static_cast<std::uint32_t>(i + 1)));
    return frames;
}

std::vector<FrameBytes> Drawn(int count) {
    std::vector<FrameBytes> frames;
    for (int i = 0; i < count; ++i) frames.push_back(DrawnFrame(i));
    return frames;
}

// Many frames of few changes each: a square of 4 x 4 cells walking the
// screen on a background of rows, one cell a frame.
std::vector<FrameBytes> Walk(int count) {
    std::vector<FrameBytes> frames;
    for (int i = 0; i < count; ++i) {
        frames.push_back(testing_support::PackFrame([i](int x, int y) {
            const int left = i % 76;
            const int top = (i / 76 * 9) % 46;
            if (x >= left && x < left + 4 && y >= top && y < top + 4) return 1 + i % 15;
            return y % 16;
        }));
    }
    return frames;
}

class C64EmulatorTest : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        if (!fs::exists(fs::path(C64RUN).parent_path() / "node_modules" / "puppeteer-core"))
            FAIL() << "the emulator's packages are missing: run scripts/setup";
    }

    // Runs `program` in the emulator and reads the screens it took.
    std::vector<Screen> Run(const fs::path& program, int warmup, int fields) {
        const fs::path out = dir_ / "screens";
        const std::string command = "node '" + std::string(C64RUN) + "' '" + program.string() +
                                    "' '" + out.string() + "' --warmup " + std::to_string(warmup) +
                                    " --fields " + std::to_string(fields) + " 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return {};
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        const int status = ::pclose(pipe);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << output;
        std::vector<Screen> screens;
        for (int i = 0; i < fields; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d.rgb", i);
            if (!fs::exists(out / name)) break;
            screens.push_back(ReadScreen(out / name));
        }
        EXPECT_EQ(screens.size(), static_cast<std::size_t>(fields));
        return screens;
    }

    const testing_support::ScratchDir scratch_{TEST_BINARY_DIR};
    const fs::path dir_ = scratch_.Path();
};

TEST_P(C64EmulatorTest, ShowsEachFrameForItsFields) {
    const Case& c = GetParam();
    const fs::path input = dir_ / "in.ani";
    testing_support::WriteAni(input, c.frames);
    const fs::path program = dir_ / c.output;
    animation::ExportSettings settings;
    settings.fps = c.fps;
    animation::Export(animation::AniFile(input.string()), program.string(), settings);

    const std::vector<Screen> screens = Run(program, c.warmup, c.fields);
    ASSERT_FALSE(screens.empty());
    // The frame each screen shows; before the first frame, the screen is
    // black while the program starts.
    const int count = static_cast<int>(c.frames.size());
    std::vector<int> shown;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const Screen& screen = screens[i];
        std::optional<int> frame;
        for (int n = 0; n < count && !frame; ++n)
            if (Shows(screen, c.frames[static_cast<std::size_t>(n)])) frame = n;
        if (!frame && shown.empty() &&
            std::all_of(screen.begin(), screen.end(), [](int colour) { return colour == 0; }))
            continue;
        ASSERT_TRUE(frame.has_value()) << "screen " << i << " is no frame of the animation";
        ASSERT_EQ(Fault(screen), "") << "screen " << i;
        shown.push_back(*frame);
    }
    ASSERT_GE(shown.size(), screens.size() / 2) << "the program started late";

    // In order, each frame for 50 / fps fields (the first and the last seen
    // may be cut off by the screens' start and end).
    const int fields = static_cast<int>(50 / c.fps);
    std::vector<std::pair<int, int>> runs;  // frame, fields
    for (const int frame : shown) {
        if (!runs.empty() && runs.back().first == frame) {
            ++runs.back().second;
            continue;
        }
        if (!runs.empty()) {
            ASSERT_EQ(frame, (runs.back().first + 1) % count)
                << "after frame " << runs.back().first;
        }
        runs.push_back({frame, 1});
    }
    if (count == 1) return;
    ASSERT_GE(runs.size(), 3u);
    for (std::size_t r = 1; r + 1 < runs.size(); ++r)
        EXPECT_EQ(runs[r].second, fields) << "frame " << runs[r].first;
    EXPECT_LE(runs.front().second, fields);
    EXPECT_LE(runs.back().second, fields);
}

// The program needs some 270 fields to be loaded and started by the
// emulator's autostart; the cartridge starts at once. Long enough to see
// each animation loop, or (many frames) well under way.
INSTANTIATE_TEST_SUITE_P(
    Animations, C64EmulatorTest,
    testing::Values(Case{"random_cells_25fps", Noise(6), 25, "out.prg", 300, 40},
                    Case{"drawn_frames_12_5fps", Drawn(6), 12.5, "out.prg", 300, 60},
                    Case{"one_frame", {DrawnFrame(2)}, 25, "out.prg", 300, 12},
                    Case{"many_frames_50fps", Walk(300), 50, "out.prg", 300, 60},
                    Case{"drawn_frames_10fps", Drawn(5), 10, "out.prg", 300, 60},
                    // 60 frames of random cells, 121 KB: twice the C64's memory.
                    Case{"cartridge_random_cells_25fps", Noise(60), 25, "out.crt", 60, 130}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
