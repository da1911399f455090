#pragma once
// The one error of the animation core: reading an animation file, checking an
// export's settings, and the export itself. It names the file it concerns (none
// for a setting alone), the cause, and for an export that failed midway what
// its output keeps. what() is the whole text the player shows,
// "<file>: <cause>.".
#include <stdexcept>
#include <string>

namespace animation {

class AnimationError : public std::runtime_error {
  public:
    enum class Kind {
        kSettings,  // the export asked for is not possible; nothing was written
        kInput,     // the animation file cannot be read, or lacks the frames asked for
        kOutput,    // the output cannot be written
    };

    AnimationError(Kind kind, std::string file, std::string cause, std::string kept = {});

    Kind GetKind() const { return kind_; }
    const std::string& File() const { return file_; }
    const std::string& Cause() const { return cause_; }
    // What stays of the output ("out.gif is left with 12 frames ..."); empty
    // when nothing was written.
    const std::string& Kept() const { return kept_; }

  private:
    Kind kind_;
    std::string file_;
    std::string cause_;
    std::string kept_;
};

}  // namespace animation
