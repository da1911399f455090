#pragma once
// convert's options for how each frame becomes the 80 x 50 cells:
//   --window | --fit | --fill   the converter's window, or the whole frame
//   --pad COLOUR                what --fit puts beside the frame
//   --colours luma|nearest      brightness bands, or the nearest C64 colours
//   --dither none|ordered|diffusion
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "pipeline/animationrun.h"

namespace c64anim {

// What the options gave besides the picture itself: whether --colours was
// given, so that a dither can take the nearest colours unless told otherwise.
struct PictureArguments {
    pipeline::PictureOptions picture;
    std::string pad = "black";
    std::string colours;  // empty when not given
    std::string dither = "none";
};

void AddPictureOptions(CLI::App& command, PictureArguments& arguments);

// kExitSuccess with arguments.picture complete, or a usage error: an unknown
// pad colour, a dither with --colours luma.
int CheckPictureOptions(PictureArguments& arguments);

}  // namespace c64anim
