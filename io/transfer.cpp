#include "io/transfer.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

TransferResult TransferAll(std::span<const iovec> pieces, const TransferCall& call) {
    TransferResult result;
    std::size_t next = 0;        // the first piece not yet moved in full
    std::size_t doneOfNext = 0;  // bytes of it already moved
    iovec vec[kMaxPiecesPerCall];
    for (;;) {
        while (next < pieces.size() && pieces[next].iov_len == doneOfNext) {
            ++next;
            doneOfNext = 0;
        }
        if (next == pieces.size()) {
            result.complete = true;
            return result;
        }
        int count = 0;
        for (std::size_t k = next; k < pieces.size() && count < kMaxPiecesPerCall; ++k) {
            const std::size_t skip = k == next ? doneOfNext : 0;
            if (pieces[k].iov_len == skip) continue;
            vec[count].iov_base = static_cast<char*>(pieces[k].iov_base) + skip;
            vec[count].iov_len = pieces[k].iov_len - skip;
            ++count;
        }
        const ssize_t got = call(vec, count, result.moved);
        if (got < 0) {
            if (errno == EINTR) continue;
            result.error = errno;
            return result;
        }
        if (got == 0) return result;
        // Step over what the call moved; it never reports more than it was given.
        std::size_t left = static_cast<std::size_t>(got);
        while (left > 0 && next < pieces.size()) {
            const std::size_t room = pieces[next].iov_len - doneOfNext;
            if (left < room) {
                doneOfNext += left;
                result.moved += left;
                left = 0;
            } else {
                left -= room;
                result.moved += room;
                ++next;
                doneOfNext = 0;
            }
        }
    }
}

TransferResult ReadFully(int fd, std::int64_t at, std::span<const iovec> pieces) {
    return TransferAll(pieces, [fd, at](const iovec* vec, int count, std::size_t moved) {
        return ::preadv(fd, vec, count, static_cast<off_t>(at + static_cast<std::int64_t>(moved)));
    });
}

TransferResult ReadFully(int fd, std::int64_t at, std::span<std::uint8_t> bytes) {
    const iovec piece{bytes.data(), bytes.size()};
    return ReadFully(fd, at, std::span(&piece, 1));
}

int WriteFully(int fd, std::span<const iovec> pieces) {
    const TransferResult result = TransferAll(
        pieces,
        [fd](const iovec* vec, int count, std::size_t) { return ::writev(fd, vec, count); });
    if (result.complete) return 0;
    return result.error != 0 ? result.error : ENOSPC;
}

int WriteFully(int fd, std::span<const std::uint8_t> bytes) {
    const iovec piece{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    return WriteFully(fd, std::span(&piece, 1));
}

}  // namespace platform
