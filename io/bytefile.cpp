#include "io/bytefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// The run-time library's code for an operation on a file that is not open.
constexpr int kFileNotOpen = 103;

[[noreturn]] void ThrowIoError(int code) {
    throw IoError("I/O error " + std::to_string(code));
}

}  // namespace

void ByteFile::Rewrite(const std::string& path) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a reader. A FIFO or a
    // device is no animation file and fails like a file that cannot be created.
    file_.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666));
    struct stat status {};
    if (file_ && (::fstat(file_.Get(), &status) != 0 || !S_ISREG(status.st_mode))) {
        file_.Reset();
        errno = EINVAL;  // why it did not open: no file to write an animation into
    }
    state_ = file_ ? State::kOpen : State::kOpenFailed;
}

void ByteFile::CheckWritable() const {
    if (state_ == State::kOpen) return;
    // A file that could not be created reports itself at its first byte as
    // an access failure, whatever the system said at the open.
    if (state_ == State::kOpenFailed) throw IoError("File access denied");
    ThrowIoError(kFileNotOpen);
}

void ByteFile::Write(std::uint8_t byte) {
    Write(std::span<const std::uint8_t>(&byte, 1));
}

void ByteFile::Write(std::span<const std::uint8_t> bytes) {
    CheckWritable();
    if (bytes.empty()) return;
    for (;;) {
        const ssize_t written = ::write(file_.Get(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            ThrowIoError(errno);
        }
        // What the system did write stays in the file.
        if (static_cast<std::size_t>(written) < bytes.size()) throw IoError("Disk full");
        return;
    }
}

void ByteFile::Close() {
    if (state_ != State::kOpen) {
        state_ = State::kClosed;
        ThrowIoError(kFileNotOpen);
    }
    state_ = State::kClosed;
    if (file_.Close() != 0) ThrowIoError(errno);
}

bool ByteFile::IsOpen() const {
    return state_ == State::kOpen;
}

}  // namespace platform
