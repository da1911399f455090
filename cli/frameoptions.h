#pragma once
// The range options that the subcommands reading clips share: --from N and
// --to M, frame numbers counted from 0, both ends included.
#include <CLI/CLI.hpp>

#include "pipeline/framerange.h"

namespace c64anim {

void AddFrameRangeOptions(CLI::App& command, pipeline::FrameRange& range);

// kExitSuccess, or the usage error for a --from after --to.
int CheckFrameRange(const pipeline::FrameRange& range);

}  // namespace c64anim
