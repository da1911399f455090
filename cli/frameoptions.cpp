#include "cli/frameoptions.h"

#include <cstdint>
#include <limits>
#include <string>

#include "cli/subcommand.h"

namespace c64anim {

void AddFrameRangeOptions(CLI::App& command, pipeline::FrameRange& range,
                          const std::string& lastFrame) {
    const auto frames = WholeNumberIn(0, std::numeric_limits<std::int32_t>::max());
    command.add_option("--from", range.from, "First frame, counted from 0 (default 0)")
        ->check(frames);
    command.add_option("--to", range.to, "Last frame, included (default: " + lastFrame + ")")
        ->check(frames);
}

int CheckFrameRange(const pipeline::FrameRange& range) {
    if (range.from && range.to && *range.from > *range.to)
        return UsageError("--from " + std::to_string(*range.from) + " is after --to " +
                          std::to_string(*range.to));
    return kExitSuccess;
}

}  // namespace c64anim
