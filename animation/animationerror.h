#pragma once
// The error of the animation core: reading an animation file, checking an
// export's settings, and the export itself. The message is the text the player
// and the command line show; it names the file and the cause.
#include <stdexcept>

namespace animation {

class AnimationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace animation
