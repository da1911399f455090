#include "pipeline/framerange.h"

#include <algorithm>

#include "pipeline/joberror.h"

namespace pipeline {

namespace {

// "(the clip has 36 frames, 0 to 35)"; an AVI stream that starts late has
// its frames from its start on.
std::string FramesNote(std::int64_t first, std::int64_t count) {
    if (count <= 0) return "(the clip has no frames)";
    return "(the clip has " + Counted(count, "frame") + ", " + std::to_string(first) + " to " +
           std::to_string(first + count - 1) + ")";
}

}  // namespace

std::optional<std::int64_t> ResolvedRange::Count(const ClipFrames& frames) const {
    if (last) return std::int64_t{*last} - first + 1;
    const std::optional<std::int64_t> stated = frames.StatedCount();
    if (stated && frames.FirstFrame() + *stated > first)
        return frames.FirstFrame() + *stated - first;
    return std::nullopt;
}

ResolvedRange Resolve(const FrameRange& range, const ClipFrames& frames) {
    ResolvedRange resolved;
    const std::int64_t first = frames.FirstFrame();
    resolved.first = range.from.value_or(static_cast<std::int32_t>(first));
    resolved.last = range.to;
    if (resolved.first < 0)
        throw JobError(frames.Clip(),
                       frames.CannotReadText(resolved.first) + " (frames are counted from 0)");
    if (!frames.IsAvi()) return resolved;
    const std::int64_t count = frames.StatedCount().value_or(0);
    const std::int64_t end = first + count;
    if (!resolved.last)
        resolved.last = static_cast<std::int32_t>(std::min(end - 1, kLastFrameNumber));
    // The first frame the extraction would fail on: the range's start when it
    // lies outside the clip, else the frame just past the clip's last one.
    std::optional<std::int64_t> missing;
    if (resolved.first < first || resolved.first >= end)
        missing = resolved.first;
    else if (*resolved.last >= end)
        missing = end;
    if (missing)
        throw JobError(frames.Clip(), frames.CannotReadText(static_cast<std::int32_t>(*missing)) +
                                          " " + FramesNote(first, count));
    return resolved;
}

bool EndReached(const ResolvedRange& range, const ClipFrames& frames, std::int32_t frame,
                const std::string& kept) {
    // Reading on from the frame before, this one is the first past the end.
    const bool readOn = frame > range.first;
    if (readOn && !range.last) return false;
    const std::string note = readOn ? FramesNote(0, frame) : "(the clip ends before it)";
    throw JobError(frames.Clip(), frames.CannotReadText(frame) + " " + note, kept);
}

}  // namespace pipeline
