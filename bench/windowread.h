#pragma once
// The floor of a conversion run's reading: what any loader has to read of a
// frame file to convert its 80 x 50 window. For the 24-bit bottom-up frames of
// the benchmarks, with the window at the top left: the two headers (no colour
// table at 24 bits) and the window's 50 rows, which lie together at the end of
// the file; an open, two reads and a close.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/bmpformat.h"

namespace bench {

class WindowRead {
  public:
    WindowRead(int width, int height, int rows)
        : rowsAt_(platform::kBmpFileHeaderSize + platform::kBmpInfoHeaderSize +
                  (height - rows) * platform::BmpRowSize(width, 24)),
          buffer_(std::size_t(rows * platform::BmpRowSize(width, 24))) {}

    // The bytes read of the file at `path`: headers and rows.
    std::int64_t Read(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        std::int64_t total = ::pread(fd, headers_, sizeof headers_, 0);
        total += ::pread(fd, buffer_.data(), buffer_.size(), rowsAt_);
        ::close(fd);
        return total;
    }

    std::int64_t Bytes() const {
        return std::int64_t(sizeof headers_) + std::int64_t(buffer_.size());
    }

  private:
    std::uint8_t headers_[platform::kBmpFileHeaderSize + platform::kBmpInfoHeaderSize];
    std::int64_t rowsAt_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace bench
