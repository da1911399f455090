#pragma once
// A file of bytes with run-time I/O checking, as the converter writes its
// animation file:
// - Rewrite() creates or truncates the file and is not checked itself; a failed
//   open is reported by the next checked operation. A path that names no
//   regular file (a FIFO, a device) counts as a failed open; it never waits.
// - Write() and Close() are checked and throw IoError:
//     "File access denied"  the first byte written to a file that did not open,
//                           whatever the cause;
//     "I/O error 103"       Close() of a file that did not open and got no byte
//                           (103: file not open);
//     "I/O error <errno>"   a failed write;
//     "Disk full"           the system wrote fewer bytes than asked.
// - Every byte written before a failure stays in the file.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "io/uniquefd.h"

namespace platform {

class IoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ByteFile {
  public:
    ByteFile() = default;
    ~ByteFile() = default;  // closes without checking
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    void Rewrite(const std::string& path);
    void Write(std::uint8_t byte);
    void Write(std::span<const std::uint8_t> bytes);
    void Close();
    bool IsOpen() const;

  private:
    enum class State {
        kClosed,      // never opened, or closed
        kOpen,        // file_ is the file
        kOpenFailed,  // the last Rewrite could not create the file
    };

    // Throws unless the file is open for writing.
    void CheckWritable() const;

    State state_ = State::kClosed;
    UniqueFd file_;
};

}  // namespace platform
