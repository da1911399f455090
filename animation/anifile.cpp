#include "animation/anifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "io/systemreason.h"
#include "io/transfer.h"

namespace animation {

namespace {

using Kind = AnimationError::Kind;

// Where each half of a frame has its padding: bytes 1000-1023 of it.
constexpr std::size_t kPaddingAt = tessaro::kHalfSize - tessaro::kHalfPadding;

using platform::SystemReason;

// Whether the padding bytes among the first `length` bytes of a frame are zero.
bool PaddingIsZero(const FrameBytes& frame, std::size_t length) {
    for (std::size_t half = 0; half < tessaro::kFrameSize; half += tessaro::kHalfSize) {
        const auto begin = frame.begin() + static_cast<std::ptrdiff_t>(half + kPaddingAt);
        const auto end = frame.begin() +
                         static_cast<std::ptrdiff_t>(std::min(length, half + tessaro::kHalfSize));
        if (begin < end && std::any_of(begin, end, [](std::uint8_t b) { return b != 0; }))
            return false;
    }
    return true;
}

}  // namespace

AniFile::AniFile(const std::string& path) : path_(path) {
    // Without O_NONBLOCK the open of a named pipe would wait for a writer; for
    // a regular file the flag changes nothing.
    file_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file_) throw AnimationError(Kind::kInput, path, "Cannot open file " + SystemReason(errno));
    struct stat status {};
    if (::fstat(file_.Get(), &status) != 0)
        throw AnimationError(Kind::kInput, path, "Cannot read file " + SystemReason(errno));
    if (S_ISDIR(status.st_mode))
        throw AnimationError(Kind::kInput, path, "A folder, not an animation file");
    if (!S_ISREG(status.st_mode))
        throw AnimationError(Kind::kInput, path, "Not a regular file, so no animation file");
    size_ = status.st_size;
    // The first and the last frame, and the start of a frame after them.
    FrameBytes frame;
    if (FrameCount() > 0) Read(0, frame, frame.size());
    if (FrameCount() > 1) Read(FrameCount() - 1, frame, frame.size());
    if (PartialBytes() > 0) Read(FrameCount(), frame, static_cast<std::size_t>(PartialBytes()));
}

void AniFile::ReadFrame(std::int64_t index, FrameBytes& frame) const {
    if (index < 0 || index >= FrameCount()) {
        throw AnimationError(Kind::kInput, path_,
                             "No frame " + std::to_string(index) + ": the file holds " +
                                 std::to_string(FrameCount()) + " whole frames");
    }
    Read(index, frame, frame.size());
}

void AniFile::Read(std::int64_t index, FrameBytes& frame, std::size_t length) const {
    const std::int64_t at = index * tessaro::kFrameSize;
    const platform::TransferResult result =
        platform::ReadFully(file_.Get(), at, std::span(frame.data(), length));
    if (result.error != 0) {
        throw AnimationError(
            Kind::kInput, path_,
            "Cannot read frame " + std::to_string(index) + " " + SystemReason(result.error));
    }
    if (!result.complete) {
        throw AnimationError(Kind::kInput, path_,
                             "Cannot read frame " + std::to_string(index) +
                                 ": the file has become shorter since it was opened");
    }
    if (!PaddingIsZero(frame, length)) {
        const std::string which = index < FrameCount() ? "frame " + std::to_string(index)
                                                       : "the partial frame at its end";
        throw AnimationError(Kind::kInput, path_,
                             "Not an animation file: bytes 1000-1023 and 2024-2047 of each "
                             "2048-byte frame are zero, but not in " +
                                 which);
    }
}

void CheckHasFrames(const AniFile& animation) {
    if (animation.FrameCount() > 0) return;
    if (animation.PartialBytes() > 0) {
        throw AnimationError(Kind::kInput, animation.Path(),
                             "No whole frame: its " + std::to_string(animation.PartialBytes()) +
                                 " bytes are less than one frame of " +
                                 std::to_string(tessaro::kFrameSize));
    }
    throw AnimationError(Kind::kInput, animation.Path(), "No frames: the file is empty");
}

}  // namespace animation
