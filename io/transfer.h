#pragma once
// Moving a list of memory pieces through a system call that may move fewer
// bytes than it was asked to (writev, preadv): the call is made again on what
// is left until every byte has moved, a call fails, or a call moves nothing.
//
//   pieces   [ 4 bytes ][ 0 ][ 10 bytes ][ 6 bytes ]
//   call 1   moves 7:  the first piece and 3 bytes of the third
//   call 2   is given  [ 7 bytes ][ 6 bytes ], the rest of the third and the fourth
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace platform {

// Pieces handed to one call; a longer list takes several calls.
inline constexpr int kMaxPiecesPerCall = 64;

struct TransferResult {
    std::size_t moved = 0;  // bytes moved, in the pieces' order
    int error = 0;          // errno of the call that failed, 0 when none failed
    bool complete = false;  // every byte moved; false with error 0: a call moved nothing
};

// `call(vec, count, moved)` moves bytes of the `count` pieces at `vec`, which
// begin at byte `moved` of the whole list, and returns how many it moved, or -1
// with errno set, as writev and preadv do. A call interrupted by a signal
// (EINTR) is made again. Empty pieces are never handed to a call.
using TransferCall = std::function<ssize_t(const iovec* vec, int count, std::size_t moved)>;

TransferResult TransferAll(std::span<const iovec> pieces, const TransferCall& call);

// Reads the pieces from byte `at` of the file `fd` on (preadv, which leaves the
// file's position as it is), until every byte has come, a read fails, or the
// file ends: then `complete` is false with error 0, and `moved` says how many
// bytes there were before its end.
TransferResult ReadFully(int fd, std::int64_t at, std::span<const iovec> pieces);
TransferResult ReadFully(int fd, std::int64_t at, std::span<std::uint8_t> bytes);

// Writes the pieces at the file's position (writev), until every byte is
// written or a write fails. Returns 0 when every byte went, else the errno of
// the failed write; a write that takes nothing gives ENOSPC, as a regular file
// takes nothing only when its device is full. The bytes written before a
// failure stay in the file.
int WriteFully(int fd, std::span<const iovec> pieces);
int WriteFully(int fd, std::span<const std::uint8_t> bytes);

}  // namespace platform
