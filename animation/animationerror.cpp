#include "animation/animationerror.h"

#include <utility>

namespace animation {

namespace {

std::string Text(const std::string& file, const std::string& cause, const std::string& kept) {
    std::string text = (file.empty() ? cause : file + ": " + cause) + ".";
    if (!kept.empty()) text += " " + kept + ".";
    return text;
}

}  // namespace

AnimationError::AnimationError(Kind kind, std::string file, std::string cause, std::string kept)
    : std::runtime_error(Text(file, cause, kept)),
      kind_(kind),
      file_(std::move(file)),
      cause_(std::move(cause)),
      kept_(std::move(kept)) {}

}  // namespace animation
