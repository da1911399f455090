#include "platform/bitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/bmpreader.h"
#include "platform/uniquefd.h"

namespace platform {

namespace {

// The colour of a blank pixel: white, with nothing in the unused top byte.
constexpr ColourValue kBlankColour = 0x00FFFFFFu;

// Reads the whole file at `path` in one read of the size the file system gives
// (never a size from its content). Only a regular file is read: a FIFO, a
// device or a folder fails at once, and the open itself does not wait for a
// FIFO's writer.
BmpImage ReadBmpFile(const std::string& path) {
    // O_NONBLOCK changes nothing for the reads of a regular file.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file) throw BitmapError("Cannot open file " + path);
    const int fd = file.Get();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw BitmapError("Cannot open file " + path);

    const std::size_t capacity = std::size_t(st.st_size);
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
    try {
        bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    while (size < capacity) {
        const ssize_t got = ::read(fd, bytes.get() + size, capacity - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw BitmapError("Cannot open file " + path);
        if (got == 0) break;
        size += std::size_t(got);
    }
    return BmpImage(std::move(bytes), size);
}

}  // namespace

// Either a blank image made by SetSize, one colour value per pixel, or a loaded BMP
// file that decodes its pixels when they are read; pixels written to a loaded image
// are kept beside it, so its memory grows with the writes, not with its size.
class Bitmap::Image {
  public:
    Image() = default;
    Image(int width, int height, ColourValue fill)
        : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height), fill) {}
    explicit Image(BmpImage file)
        : width_(file.Width()), height_(file.Height()), file_(std::move(file)) {}

    int Width() const { return width_; }
    int Height() const { return height_; }

    bool Contains(int x, int y) const {
        return unsigned(x) < unsigned(width_) && unsigned(y) < unsigned(height_);
    }

    ColourValue Pixel(int x, int y) const {
        if (!file_) return pixels_[Index(x, y)];
        if (!written_.empty()) {
            const auto it = written_.find(Index(x, y));
            if (it != written_.end()) return it->second;
        }
        return file_->Pixel(x, y);
    }

    // `count` pixels from (x, y) rightwards, all inside the image.
    void ReadRow(int x, int y, int count, ColourValue* out) const {
        if (!file_) {
            std::copy_n(&pixels_[Index(x, y)], count, out);
        } else if (written_.empty()) {
            file_->ReadRow(x, y, count, out);
        } else {
            for (int i = 0; i < count; ++i) out[i] = Pixel(x + i, y);
        }
    }

    void SetRow(int x, int y, int count, const ColourValue* colours) {
        if (file_) {
            for (int i = 0; i < count; ++i) SetPixel(x + i, y, colours[i]);
        } else {
            std::copy_n(colours, count, &pixels_[Index(x, y)]);
        }
    }

    void SetPixel(int x, int y, ColourValue colour) {
        if (file_)
            written_[Index(x, y)] = colour;
        else
            pixels_[Index(x, y)] = colour;
    }

  private:
    std::size_t Index(int x, int y) const {
        return std::size_t(y) * std::size_t(width_) + std::size_t(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<ColourValue> pixels_;
    std::optional<BmpImage> file_;
    std::unordered_map<std::size_t, ColourValue> written_;
};

Bitmap::Bitmap() : image_(std::make_unique<Image>()) {}

Bitmap::~Bitmap() = default;

int Bitmap::Width() const {
    return image_->Width();
}

int Bitmap::Height() const {
    return image_->Height();
}

ColourValue Bitmap::Pixel(int x, int y) const {
    if (!image_->Contains(x, y)) return kOutsideColour;
    return image_->Pixel(x, y);
}

void Bitmap::SetPixel(int x, int y, ColourValue colour) {
    if (image_->Contains(x, y)) image_->SetPixel(x, y, colour);
}

namespace {

// The part of a row of `count` pixels from x that lies inside [0, width): its
// first pixel and its length, both counted from x.
struct Span {
    int skip;
    int count;
};

Span Inside(int x, std::size_t count, int width) {
    const std::int64_t first = std::max<std::int64_t>(x, 0);
    const std::int64_t last = std::min<std::int64_t>(std::int64_t(x) + std::int64_t(count), width);
    if (first >= last) return {0, 0};
    return {int(first - x), int(last - first)};
}

}  // namespace

void Bitmap::ReadRow(int x, int y, std::span<ColourValue> out) const {
    const Span inside = unsigned(y) < unsigned(Height()) ? Inside(x, out.size(), Width()) : Span{};
    std::fill_n(out.begin(), inside.skip, kOutsideColour);
    if (inside.count > 0) image_->ReadRow(x + inside.skip, y, inside.count, &out[inside.skip]);
    std::fill(out.begin() + inside.skip + inside.count, out.end(), kOutsideColour);
}

void Bitmap::SetRow(int x, int y, std::span<const ColourValue> colours) {
    if (unsigned(y) >= unsigned(Height())) return;
    const Span inside = Inside(x, colours.size(), Width());
    if (inside.count > 0) image_->SetRow(x + inside.skip, y, inside.count, &colours[inside.skip]);
}

void Bitmap::SetSize(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    try {
        image_ = std::make_unique<Image>(width, height, kBlankColour);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    } catch (const std::length_error&) {
        throw OutOfMemoryError();
    }
}

void Bitmap::LoadFromFile(const std::string& path) {
    image_ = std::make_unique<Image>(ReadBmpFile(path));
}

void Bitmap::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    std::unique_ptr<std::uint8_t[]> copy;
    try {
        copy = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    std::copy(bytes.begin(), bytes.end(), copy.get());
    image_ = std::make_unique<Image>(BmpImage(std::move(copy), bytes.size()));
}

}  // namespace platform
