#include "cli/pictureoptions.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>

#include "cli/subcommand.h"

namespace c64anim {

namespace {

using colour::Dither;
using colour::Framing;
using pipeline::Colours;

// The C64 colours by name, in index order (the names of the animation file's
// colours).
constexpr std::array<const char*, 16> kColourNames = {
    "black", "white",       "red",        "cyan",      "purple",    "green",
    "blue",  "yellow",      "orange",     "brown",     "light-red", "dark-grey",
    "grey",  "light-green", "light-blue", "light-grey"};

// A C64 colour name or index 0-15 (its colour as the player shows it), or
// #RRGGBB.
std::optional<platform::ColourValue> PadColour(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < kColourNames.size(); ++i)
        if (text == kColourNames[i] || text == std::to_string(i)) return tessaro::C64Palette[i];
    if (text.size() == 7 && text[0] == '#') {
        platform::ColourValue rgb = 0;
        for (std::size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
            rgb = rgb << 4 |
                  platform::ColourValue(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                    : c - 'a' + 10);
        }
        // #RRGGBB has red first; a colour value holds red in bits 0-7.
        return (rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    }
    return std::nullopt;
}

const std::map<std::string, Colours> kColours = {{"luma", Colours::kLuma},
                                                 {"nearest", Colours::kNearest}};
const std::map<std::string, Dither> kDithers = {
    {"none", Dither::kNone}, {"ordered", Dither::kOrdered}, {"diffusion", Dither::kDiffusion}};

}  // namespace

void AddPictureOptions(CLI::App& command, PictureArguments& arguments) {
    pipeline::PictureOptions& picture = arguments.picture;
    CLI::Option* window = command.add_flag_callback(
        "--window", [&picture] { picture.framing = Framing::kWindow; },
        "The converter's 80 x 50 window at --col and --row (the default)");
    CLI::Option* fit = command.add_flag_callback(
        "--fit", [&picture] { picture.framing = Framing::kFit; },
        "The whole frame scaled into the 80 x 50 cells, its shape kept as a PAL screen shows "
        "it; the rest in the --pad colour");
    CLI::Option* fill = command.add_flag_callback(
        "--fill", [&picture] { picture.framing = Framing::kFill; },
        "The frame scaled to cover all the cells, centred, what overhangs cut off");
    window->excludes(fit)->excludes(fill);
    fit->excludes(fill);
    command.add_option("--pad", arguments.pad,
                       "The colour beside the frame with --fit: a C64 colour (black, white, red, "
                       "cyan, purple, green, blue, yellow, orange, brown, light-red, dark-grey, "
                       "grey, light-green, light-blue, light-grey, or 0-15) or #RRGGBB (default "
                       "black)");
    command
        .add_option("--colours", arguments.colours,
                    "luma: the converter's brightness bands (the default); nearest: the nearest "
                    "of the C64 colours by the CIEDE2000 difference")
        ->check(CLI::IsMember({"luma", "nearest"}));
    command
        .add_option(
            "--dither", arguments.dither,
            "none (the default); ordered: Knoll's pattern dithering, mixes of the "
            "nearest colours in linear light on a 4 x 4 Bayer map fixed to the cells; "
            "diffusion: error diffusion in linear light by Sierra's Lite kernel, each "
            "cell keeping its colour of the frame before while that is within 8 "
            "(CIE L*a*b* distance) of the nearest. Both take the nearest colours, and a still "
            "picture keeps its cells")
        ->check(CLI::IsMember({"none", "ordered", "diffusion"}));
}

int CheckPictureOptions(PictureArguments& arguments) {
    pipeline::PictureOptions& picture = arguments.picture;
    const std::optional<platform::ColourValue> pad = PadColour(arguments.pad);
    if (!pad) return UsageError("--pad " + arguments.pad + " is no C64 colour and no #RRGGBB");
    picture.pad = *pad;
    if (!arguments.colours.empty()) picture.colours = kColours.at(arguments.colours);
    picture.dither = kDithers.at(arguments.dither);
    if (picture.dither != Dither::kNone) {
        if (picture.colours == Colours::kLuma && !arguments.colours.empty())
            return UsageError("--dither takes the nearest colours, not --colours luma");
        picture.colours = Colours::kNearest;
    }
    return kExitSuccess;
}

}  // namespace c64anim
