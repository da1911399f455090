#pragma once
// The frames of a clip that a job takes: from `from` up to and including `to`,
// both counted from 0; unset ends take the clip's first and last frame.
#include <cstdint>
#include <optional>
#include <string>

namespace pipeline {

struct FrameRange {
    std::optional<std::int32_t> from;
    std::optional<std::int32_t> to;
};

struct ResolvedRange {
    std::int32_t first = 0;
    std::int32_t last = -1;
    std::int64_t Count() const { return std::int64_t{last} - first + 1; }
};

// The range over a clip of `frameCount` frames. Throws JobError naming `clip`
// with "Cannot read frame <n> of the AVI file" for the first frame of the range
// that the clip does not have, before anything is written.
ResolvedRange Resolve(const FrameRange& range, std::int32_t frameCount, const std::string& clip);

}  // namespace pipeline
