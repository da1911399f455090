#pragma once
// The range options that the subcommands reading clips or animations share:
// --from N and --to M, frame numbers counted from 0, both ends included.
#include <CLI/CLI.hpp>
#include <string>

#include "pipeline/framerange.h"

namespace c64anim {

// `lastFrame` names what an unset --to takes, for the option's help.
void AddFrameRangeOptions(CLI::App& command, pipeline::FrameRange& range,
                          const std::string& lastFrame = "the clip's last");

// kExitSuccess, or the usage error for a --from after --to.
int CheckFrameRange(const pipeline::FrameRange& range);

}  // namespace c64anim
