#include "platform/bitmap.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace platform {

namespace {

// The colour of a blank pixel: white, with nothing in the unused top byte.
constexpr ColourValue kBlankColour = 0x00FFFFFFu;

[[noreturn]] void ThrowOutOfMemory() {
    throw BitmapError("System Error.  Code: " + std::to_string(ENOMEM) + ".\n" +
                      std::strerror(ENOMEM));
}

}  // namespace

// An image held as one colour value per pixel, row by row from the top.
class Bitmap::Image {
  public:
    Image() = default;
    Image(int width, int height, ColourValue fill)
        : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height), fill) {}

    int Width() const { return width_; }
    int Height() const { return height_; }

    bool Contains(int x, int y) const {
        return unsigned(x) < unsigned(width_) && unsigned(y) < unsigned(height_);
    }

    ColourValue Pixel(int x, int y) const {
        return pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)];
    }
    void SetPixel(int x, int y, ColourValue colour) {
        pixels_[std::size_t(y) * std::size_t(width_) + std::size_t(x)] = colour;
    }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<ColourValue> pixels_;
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

void Bitmap::SetSize(int width, int height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    try {
        image_ = std::make_unique<Image>(width, height, kBlankColour);
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    } catch (const std::length_error&) {
        ThrowOutOfMemory();
    }
}

// The BMP loader is not in yet: every file is refused for now.
void Bitmap::LoadFromFile(const std::string& path) {
    (void)path;
    throw BitmapError("Bitmap image is not valid");
}

void Bitmap::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    (void)bytes;
    throw BitmapError("Bitmap image is not valid");
}

}  // namespace platform
