#include "pipeline/framerange.h"

#include "extractor/messages.h"
#include "pipeline/joberror.h"

namespace pipeline {

ResolvedRange Resolve(const FrameRange& range, std::int32_t frameCount, const std::string& clip) {
    ResolvedRange resolved;
    resolved.first = range.from.value_or(0);
    resolved.last = range.to.value_or(static_cast<std::int32_t>(std::int64_t{frameCount} - 1));
    // The first frame the extraction would fail on: the range's start when it
    // lies outside the clip, else the frame just past the clip's last one.
    std::optional<std::int32_t> missing;
    if (resolved.first < 0 || resolved.first >= frameCount)
        missing = resolved.first;
    else if (resolved.last >= frameCount)
        missing = frameCount;
    if (missing) {
        const std::string frames = frameCount > 0 ? "the clip has " + std::to_string(frameCount) +
                                                        " frames, 0 to " +
                                                        std::to_string(std::int64_t{frameCount} - 1)
                                                  : "the clip has no frames";
        throw JobError(clip, kelvado::CannotReadFrameText(*missing) + " (" + frames + ")");
    }
    return resolved;
}

}  // namespace pipeline
