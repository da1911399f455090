#pragma once
// Several clips in one call: each clip is converted by a process of its own,
// this program started again as "c64anim convert --output=OUT ... -q -- CLIP", at most
// `parallel` at a time. The converter's core keeps its state per process, so
// clips share nothing; the memory of a batch grows with `parallel`, not with
// the number of clips. The children's messages come through this process,
// line by line, between redraws of the batch's progress line.
#include <string>
#include <vector>

#include "cli/subcommand.h"

namespace c64anim {

struct BatchClip {
    std::string clip;
    std::string out;
};

// `shared`: the options every child gets (range and scroll positions).
// Returns kExitSuccess when every clip was converted, kExitFailure otherwise.
int RunBatch(const std::vector<BatchClip>& clips, const std::vector<std::string>& shared,
             int parallel, const Context& context);

}  // namespace c64anim
