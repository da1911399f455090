#include "image/bitmap.h"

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

#include "image/bmpreader.h"
#include "io/backgroundread.h"
#include "io/transfer.h"
#include "io/uniquefd.h"

namespace platform {

namespace {

// The colour of a blank pixel: white, with nothing in the unused top byte.
constexpr ColourValue kBlankColour = 0x00FFFFFFu;

[[noreturn]] void ThrowCannotOpen(const std::string& path) {
    throw BitmapError("Cannot open file " + path);
}

// Opens the file at `path` for reading and gives its size. Only a regular file is
// read: a FIFO, a device or a folder fails at once, and the open itself does not
// wait for a FIFO's writer.
UniqueFd OpenBmpFile(const std::string& path, std::int64_t& size) {
    // O_NONBLOCK changes nothing for the reads of a regular file.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file) ThrowCannotOpen(path);
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) ThrowCannotOpen(path);
    size = st.st_size;
    return file;
}

// Reads `count` bytes from offset `at`, or as many as there are before the end of
// the file.
std::int64_t ReadAt(int fd, const std::string& path, std::int64_t at, std::uint8_t* out,
                    std::int64_t count) {
    const TransferResult result = ReadFully(fd, at, std::span(out, std::size_t(count)));
    if (result.error != 0) ThrowCannotOpen(path);
    return std::int64_t(result.moved);
}

// The whole file in one read of the size the file system gives (never a size from
// its content).
BmpImage ReadWholeFile(int fd, const std::string& path, std::int64_t size) {
    std::unique_ptr<std::uint8_t[]> bytes;
    try {
        bytes = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(size));
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
    const std::int64_t got = ReadAt(fd, path, 0, bytes.get(), size);
    return BmpImage(std::move(bytes), std::size_t(got));
}

}  // namespace

// Either a blank image made by SetSize, one colour value per pixel, or a loaded BMP
// file that decodes its pixels when they are read; pixels written to a loaded image
// are kept beside it, so its memory grows with the writes, not with its size. A file
// loaded by rows has the rest of it read in the background from the load on, and
// takes that rest on the first read of a row it does not hold.
class Bitmap::Image {
  public:
    Image() = default;
    Image(int width, int height, ColourValue fill)
        : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height), fill) {}
    explicit Image(BmpImage file, std::shared_ptr<BackgroundRead> rest = {})
        : width_(file.Width()),
          height_(file.Height()),
          file_(std::move(file)),
          rest_(std::move(rest)) {}

    // The file's bytes become a spare for later loads, once the background read
    // no longer reads into them.
    ~Image() {
        if (!file_) return;
        ByteBuffer bytes = file_->ReleaseBytes();
        if (rest_)
            rest_->Abandon(std::move(bytes));
        else
            KeepSpare(std::move(bytes));
    }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Waits for the rest of a file loaded by rows and takes it.
    void HoldAllRows() const {
        if (!file_ || file_->HoldsEveryRow()) return;
        file_->TakeRest(rest_ ? rest_->Wait() : std::span<const std::int64_t>());
        rest_.reset();
    }

    bool Contains(int x, int y) const {
        return unsigned(x) < unsigned(width_) && unsigned(y) < unsigned(height_);
    }

    ColourValue Pixel(int x, int y) const {
        if (!file_) return pixels_[Index(x, y)];
        Hold(y);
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
            Hold(y);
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

    // Makes sure the file's image holds row y.
    void Hold(int y) const {
        if (!file_->Holds(y)) HoldAllRows();
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<ColourValue> pixels_;
    mutable std::optional<BmpImage> file_;
    mutable std::shared_ptr<BackgroundRead> rest_;  // of a file loaded by rows, until taken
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
    std::int64_t size = 0;
    const UniqueFd file = OpenBmpFile(path, size);
    image_ = std::make_unique<Image>(ReadWholeFile(file.Get(), path, size));
}

void Bitmap::LoadRowsFromFile(const std::string& path, const RowsWanted& wanted) {
    std::int64_t size = 0;
    UniqueFd file = OpenBmpFile(path, size);
    const int fd = file.Get();
    ByteBuffer spare = TakeSpare();
    std::optional<BmpImage> image;
    try {
        image.emplace([&](std::int64_t at, std::uint8_t* out,
                          std::int64_t count) { return ReadAt(fd, path, at, out, count); },
                      size, wanted, &spare);
    } catch (...) {
        KeepSpare(std::move(spare));
        throw;
    }
    // The rest of the file is read from now on, as it is now, while the rows
    // wanted are converted.
    std::shared_ptr<BackgroundRead> rest;
    if (!image->UnreadParts().empty())
        rest = BackgroundRead::Start(std::move(file), image->UnreadParts());
    image_ = std::make_unique<Image>(std::move(*image), std::move(rest));
}

void Bitmap::HoldAllRows() const {
    image_->HoldAllRows();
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
