#pragma once
// The extractor's file class: a file opened for writing that reports write
// failures by exception.
// - Open() creates the file or truncates an existing one, without sharing:
//   it returns false (and leaves no file behind) when the file cannot be
//   created, another writer holds it, or it is no regular file (a FIFO or a
//   device is refused at once; the open never waits).
// - OpenNew() only creates: it returns false with errno EEXIST when the name
//   is taken already (also by a symbolic link), leaving that as it is.
// - Write() throws FileException when the system does not take every byte;
//   what was written before the failure stays in the file.
// - Close() throws FileException when the system reports a late write error;
//   the destructor closes without throwing, so a file is closed as an
//   exception leaves its scope.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>

#include "io/uniquefd.h"

namespace platform {

class FileException : public std::runtime_error {
  public:
    // Why an operation on a file failed; each cause has its own message.
    enum class Cause {
        kGeneric,       // any other system error (the message carries its text)
        kAccessDenied,  // no permission, read-only file system
        kDiskFull,      // no space left on the device or over quota
        kHardIo,        // a low-level I/O error of the device
        kNotOpen,       // the file object holds no open file
    };

    // fullPath: the absolute path of the file as opened; osError: the errno
    // value behind the failure (0 when there is none).
    FileException(Cause cause, int osError, const std::string& fullPath);

    Cause GetCause() const { return cause_; }
    int GetOsError() const { return osError_; }
    const std::string& GetFilePath() const { return fullPath_; }

    // The user-visible text for a cause, e.g. "Disk full while accessing /x/f0001.bmp.".
    static std::string Message(Cause cause, int osError, const std::string& fullPath);
    // The cause a system error value stands for.
    static Cause CauseOf(int osError);

  private:
    Cause cause_;
    int osError_;
    std::string fullPath_;
};

// Whether both paths name one existing file: the same inode of the same
// device, whatever links lead there (symbolic or hard).
bool SameFile(const std::string& a, const std::string& b);

// Whether `path` names a folder (a link counts as what it leads to).
bool IsFolder(const std::string& path);

class File {
  public:
    File() = default;
    ~File() = default;  // closes without checking
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Create-and-write: creates the file or truncates it. A relative path is
    // taken against the current directory. False when the file cannot be
    // opened; an open file is closed first.
    bool Open(const std::string& path);
    // Create-new: false, errno set, when anything of that name exists or the
    // file cannot be created. An open file is closed first.
    bool OpenNew(const std::string& path);

    // Writes all bytes or throws FileException.
    void Write(const void* data, std::size_t count);
    // Writes the pieces one after another, in as few system calls as the
    // system allows, or throws FileException.
    void Write(std::span<const std::span<const std::uint8_t>> pieces);
    void Write(std::initializer_list<std::span<const std::uint8_t>> pieces) {
        Write(std::span<const std::span<const std::uint8_t>>(pieces.begin(), pieces.size()));
    }

    // Closes the file; throws FileException when the system reports a failure
    // (the file is closed all the same). Closing a closed file does nothing.
    void Close();

    bool IsOpen() const { return file_.Valid(); }
    // The absolute path of the open (or last opened) file.
    const std::string& GetFilePath() const { return fullPath_; }

  private:
    [[noreturn]] void Fail(int osError) const;

    UniqueFd file_;
    std::string fullPath_;
};

}  // namespace platform
