#include "io/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "io/transfer.h"

namespace platform {

namespace {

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

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool File::Open(const std::string& path) {
    file_.Reset();
    fullPath_ = AbsolutePath(path);
    // Not O_TRUNC: a file another writer holds must survive the failed open.
    // O_NONBLOCK: opening a FIFO would otherwise wait for a reader.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!file) return false;
    // Only a regular file is a frame file: a FIFO or a device is refused at once.
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    // No sharing: refuse a file that another writer holds locked. File
    // systems without locks (ENOLCK) get no such check.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    if (::ftruncate(file.Get(), 0) != 0) return false;
    file_ = std::move(file);
    return true;
}

bool File::OpenNew(const std::string& path) {
    file_.Reset();
    fullPath_ = AbsolutePath(path);
    // A new file is a regular one that no other writer holds.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) return false;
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
    std::vector<iovec> vec;
    vec.reserve(pieces.size());
    for (const auto& piece : pieces)
        vec.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
    if (const int error = WriteFully(file_.Get(), vec); error != 0) Fail(error);
}

void File::Close() {
    if (file_.Close() != 0 && errno != EINTR) Fail(errno);
}

}  // namespace platform
