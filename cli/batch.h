#pragma once
// Several clips in one call: each clip is converted on a thread of its own, at
// most `parallel` at a time, by the conversion the caller gives, which holds a
// converter core of its own (pipeline::AnimationRun), so clips share nothing;
// the memory of a batch grows with `parallel`, not with the number of clips.
// A conversion's messages are its own lines, which the batch prints, whole,
// as the conversion ends, between redraws of the batch's progress line, whose
// estimate counts the frames of every clip (each clip's count is looked up on
// a thread beside the run).
//
// A stop signal (Ctrl+C, or `kill PID`) stops every conversion under way after
// its frame, no other starts, each says what its file holds, and the batch
// says what became of every clip before it ends by that signal. A conversion
// that fails fails alone: the others go on, and the batch fails. Should the
// batch itself fail, it says so, stops its conversions the same way, waits
// for each to say what its file holds, and fails.
#include <functional>
#include <string>
#include <vector>

#include "cli/subcommand.h"
#include "pipeline/framerange.h"

namespace c64anim {

struct BatchClip {
    std::string clip;
    std::string out;
};

// How a clip's conversion ended.
enum class ClipEnd { kConverted, kFailed, kStopped };

// Converts `clip` into its output; `stop()` true: stop after the frame under
// way and say what the file holds. Says what went wrong (report.h) and
// returns kFailed when the clip fails.
using ClipConversion =
    std::function<ClipEnd(const BatchClip& clip, const std::function<bool()>& stop)>;

// `range`: the range every clip is converted with (for the progress line's
// counts). Returns kExitSuccess when every clip was converted, kExitFailure
// otherwise; after a stop signal ends the program by it.
int RunBatch(const std::vector<BatchClip>& clips, const ClipConversion& convert,
             const pipeline::FrameRange& range, int parallel, const Context& context);

}  // namespace c64anim
