#include "animation/anifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace animation {

namespace {

using Kind = AnimationError::Kind;

// "(No such file or directory)": the system's description of an error number.
std::string SystemReason(int error) {
    return std::string("(") + std::strerror(error) + ")";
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
}

void AniFile::ReadFrame(std::int64_t index, FrameBytes& frame) const {
    if (index < 0 || index >= FrameCount()) {
        throw AnimationError(Kind::kInput, path_,
                             "No frame " + std::to_string(index) + ": the file holds " +
                                 std::to_string(FrameCount()) + " whole frames");
    }
    const off_t at = static_cast<off_t>(index) * tessaro::kFrameSize;
    std::size_t done = 0;
    while (done < frame.size()) {
        const ssize_t got = ::pread(file_.Get(), frame.data() + done, frame.size() - done,
                                    at + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            throw AnimationError(
                Kind::kInput, path_,
                "Cannot read frame " + std::to_string(index) + " " + SystemReason(errno));
        }
        if (got == 0) {
            throw AnimationError(Kind::kInput, path_,
                                 "Cannot read frame " + std::to_string(index) +
                                     ": the file has become shorter since it was opened");
        }
        done += static_cast<std::size_t>(got);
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
