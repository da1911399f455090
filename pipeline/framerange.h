#pragma once
// The frames of a clip that a job takes: from `from` up to and including `to`,
// both counted from 0; unset ends take the clip's first and last frame.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "pipeline/clipframes.h"

namespace pipeline {

struct FrameRange {
    std::optional<std::int32_t> from;
    std::optional<std::int32_t> to;
};

// The highest frame number a job takes (the frame files' names hold 32 bits).
inline constexpr std::int64_t kLastFrameNumber = std::numeric_limits<std::int32_t>::max();

struct ResolvedRange {
    std::int32_t first = 0;
    // Unset: up to the clip's last picture, which only decoding finds.
    std::optional<std::int32_t> last;
    bool Includes(std::int64_t frame) const { return frame <= last.value_or(kLastFrameNumber); }
    // The frames of the range, where it is known: with its last frame, or
    // up to the end of a container that states its count.
    std::optional<std::int64_t> Count(const ClipFrames& frames) const;
};

// The range over the clip; an unset start is the clip's first frame. An AVI
// file has the frames its header states (from its start, on the stream's
// time): the first frame of the range it does not have throws JobError
// "Cannot read frame <n> of the AVI file (the clip has ...)", before anything
// is written. Any
// other container has the pictures decoding gives: a range past them is found
// when its first frame beyond them is read (EndReached).
ResolvedRange Resolve(const FrameRange& range, const ClipFrames& frames);

// Frame `frame` of the range is past the clip's end. False when that ends the
// range as asked (the clip's end taken for an unset last frame); otherwise
// throws JobError naming the clip with "Cannot read frame <frame> of the video
// file (...)" and `kept`.
bool EndReached(const ResolvedRange& range, const ClipFrames& frames, std::int32_t frame,
                const std::string& kept);

}  // namespace pipeline
