#pragma once
// Several clips in one call: each clip is converted by a process of its own,
// this program started again as "c64anim convert --output=OUT ... -q -- CLIP", at most
// `parallel` at a time. The converter's core keeps its state per process, so
// clips share nothing; the memory of a batch grows with `parallel`, not with
// the number of clips. The children's messages come through this process,
// line by line, between redraws of the batch's progress line, whose estimate
// counts the frames of every clip (each clip's count is looked up on a thread
// beside the run).
//
// A stop signal to this process (Ctrl+C reaches the children too, `kill PID`
// only this one) is passed on to every conversion under way, no other starts,
// each says what its file holds, and the batch says what became of every clip
// before it ends by that signal. Should following the children fail, they are
// stopped the same way and the batch fails.
#include <string>
#include <vector>

#include "cli/subcommand.h"
#include "pipeline/framerange.h"

namespace c64anim {

struct BatchClip {
    std::string clip;
    std::string out;
};

// `shared`: the options every child gets (range and scroll positions), `range`
// the range they give. Returns kExitSuccess when every clip was converted,
// kExitFailure otherwise.
int RunBatch(const std::vector<BatchClip>& clips, const std::vector<std::string>& shared,
             const pipeline::FrameRange& range, int parallel, const Context& context);

}  // namespace c64anim
