#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Pieces handed to one writev call; longer lists take several calls.
constexpr std::size_t kMaxPiecesPerCall = 16;

// The path as the system will resolve it: a relative one against the current
// directory, without touching links or dot segments.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path.front() == '/') return path;
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
    std::string full(buffer);
    if (full.empty() || full.back() != '/') full += '/';
    return full + path;
}

}  // namespace

FileException::FileException(Cause cause, int osError, const std::string& fullPath)
    : std::runtime_error(Message(cause, osError, fullPath)),
      cause_(cause),
      osError_(osError),
      fullPath_(fullPath) {}

std::string FileException::Message(Cause cause, int osError, const std::string& fullPath) {
    switch (cause) {
        case Cause::kDiskFull:
            return "Disk full while accessing " + fullPath + ".";
        case Cause::kAccessDenied:
            return "Access denied while accessing " + fullPath + ".";
        case Cause::kHardIo:
            return "A hardware I/O error occurred while accessing " + fullPath + ".";
        case Cause::kNotOpen:
            return "File not open while accessing " + fullPath + ".";
        case Cause::kGeneric:
            break;
    }
    return "An error occurred while accessing " + fullPath + ": " + std::strerror(osError) + ".";
}

FileException::Cause FileException::CauseOf(int osError) {
    switch (osError) {
        case ENOSPC:
        case EDQUOT:
            return Cause::kDiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return Cause::kAccessDenied;
        case EIO:
            return Cause::kHardIo;
        case EBADF:
            return Cause::kNotOpen;
        default:
            return Cause::kGeneric;
    }
}

bool File::Open(const std::string& path) {
    file_.Reset();
    fullPath_ = AbsolutePath(path);
    // Not O_TRUNC: a file another writer holds must survive the failed open.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!file) return false;
    // No sharing: refuse a file that another writer holds locked. File
    // systems without locks (ENOLCK) get no such check.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    // Devices and pipes cannot be truncated (EINVAL) and are written as they are.
    if (::ftruncate(file.Get(), 0) != 0 && errno != EINVAL) return false;
    file_ = std::move(file);
    return true;
}

void File::Fail(int osError) const {
    throw FileException(FileException::CauseOf(osError), osError, fullPath_);
}

void File::Write(const void* data, std::size_t count) {
    Write({std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), count)});
}

void File::Write(std::span<const std::span<const std::uint8_t>> pieces) {
    if (!file_) throw FileException(FileException::Cause::kNotOpen, EBADF, fullPath_);
    iovec vec[kMaxPiecesPerCall];
    auto next = pieces.begin();
    // The first piece not yet written in full, and how much of it is done.
    std::size_t doneOfNext = 0;
    while (next != pieces.end()) {
        int count = 0;
        std::size_t offset = doneOfNext;
        for (auto it = next; it != pieces.end() && count < static_cast<int>(kMaxPiecesPerCall);
             ++it) {
            if (it->size() > offset) {
                vec[count].iov_base = const_cast<std::uint8_t*>(it->data() + offset);
                vec[count].iov_len = it->size() - offset;
                ++count;
            }
            offset = 0;
        }
        if (count == 0) return;
        const ssize_t written = ::writev(file_.Get(), vec, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
        }
        // A regular file takes nothing at all only when the device is full.
        if (written == 0) Fail(ENOSPC);
        // Step over what the system took; a short write goes round again and
        // the next call reports why it stopped.
        std::size_t left = static_cast<std::size_t>(written);
        while (next != pieces.end() && left >= next->size() - doneOfNext) {
            left -= next->size() - doneOfNext;
            doneOfNext = 0;
            ++next;
        }
        doneOfNext += left;
    }
}

void File::Close() {
    if (file_.Close() != 0 && errno != EINTR) Fail(errno);
}

}  // namespace platform
