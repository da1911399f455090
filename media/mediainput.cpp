#include "media/mediainput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/transfer.h"
#include "io/uniquefd.h"

namespace platform {

namespace {

// Bytes of the buffer through which FFmpeg reads an input.
constexpr int kIoBufferSize = 64 * 1024;

class FileInput final : public MediaInput {
  public:
    FileInput(UniqueFd file, std::int64_t size) : MediaInput(size), file_(std::move(file)) {}

    bool Open() { return MakeIo(&Read, &Seek); }

    bool ReadAt(std::int64_t position, std::span<const iovec> pieces) const override {
        return ReadFully(file_.Get(), position, pieces).complete;
    }

    int Descriptor() const override { return file_.Get(); }

  private:
    static int Read(void* opaque, std::uint8_t* buffer, int size) {
        const int fd = static_cast<FileInput*>(opaque)->file_.Get();
        for (;;) {
            const ssize_t count = ::read(fd, buffer, static_cast<std::size_t>(size));
            if (count > 0) return static_cast<int>(count);
            if (count == 0) return AVERROR_EOF;
            if (errno != EINTR) return AVERROR(errno);
        }
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<FileInput*>(opaque);
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return self->Size();
        const off_t at = ::lseek(self->file_.Get(), offset, whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : at;
    }

    UniqueFd file_;
};

class MemoryInput final : public MediaInput {
  public:
    explicit MemoryInput(std::span<const std::uint8_t> bytes)
        : MediaInput(static_cast<std::int64_t>(bytes.size())), bytes_(bytes) {}

    bool Open() { return MakeIo(&Read, &Seek); }

    bool ReadAt(std::int64_t position, std::span<const iovec> pieces) const override {
        std::size_t total = 0;
        for (const iovec& piece : pieces) total += piece.iov_len;
        if (position < 0 || position > Size() ||
            total > static_cast<std::size_t>(Size() - position))
            return false;
        const std::uint8_t* from = bytes_.data() + position;
        for (const iovec& piece : pieces) {
            if (piece.iov_len == 0) continue;
            std::memcpy(piece.iov_base, from, piece.iov_len);
            from += piece.iov_len;
        }
        return true;
    }

  private:
    static int Read(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<MemoryInput*>(opaque);
        const std::int64_t left = self->Size() - self->position_;
        if (left <= 0) return AVERROR_EOF;
        const int count = static_cast<int>(std::min<std::int64_t>(left, size));
        std::memcpy(buffer, self->bytes_.data() + self->position_, static_cast<std::size_t>(count));
        self->position_ += count;
        return count;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<MemoryInput*>(opaque);
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return self->Size();
            case SEEK_SET:
                break;
            case SEEK_CUR:
                offset += self->position_;
                break;
            case SEEK_END:
                offset += self->Size();
                break;
            default:
                return AVERROR(EINVAL);
        }
        if (offset < 0 || offset > self->Size()) return AVERROR(EINVAL);
        self->position_ = offset;
        return offset;
    }

    std::span<const std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

}  // namespace

bool MediaInput::MakeIo(int (*read)(void*, std::uint8_t*, int),
                        std::int64_t (*seek)(void*, std::int64_t, int)) {
    io_ = avio_alloc_context_unique(this, kIoBufferSize, read, seek);
    return io_ != nullptr;
}

std::unique_ptr<MediaInput> OpenFileInput(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file) return nullptr;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    auto input = std::make_unique<FileInput>(std::move(file), status.st_size);
    if (!input->Open()) return nullptr;
    return input;
}

std::unique_ptr<MediaInput> OpenMemoryInput(std::span<const std::uint8_t> bytes) {
    auto input = std::make_unique<MemoryInput>(bytes);
    if (!input->Open()) return nullptr;
    return input;
}

}  // namespace platform
