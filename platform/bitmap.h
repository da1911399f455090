#pragma once
// A bitmap as the converter uses it: a size, reads and writes of single pixels
// and of rows, and a loader that replaces its content with a BMP file.
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace platform {

// A pixel colour: red in bits 0-7, green in bits 8-15, blue in bits 16-23.
// Bits 24-31 carry nothing.
using ColourValue = std::uint32_t;

// What a read outside the image yields: all bits set, which reads as white.
inline constexpr ColourValue kOutsideColour = 0xFFFFFFFFu;

// A BMP file that cannot be loaded. what() is the text the user is shown:
//   "Cannot open file <path>", "Bitmap image is not valid", "Stream read error",
//   "System Error.  Code: <n>.\n<description>".
class BitmapError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Bitmap {
  public:
    Bitmap();  // empty, 0 x 0
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int Width() const;
    int Height() const;

    // The colour at (x, y); kOutsideColour for any position outside the image,
    // negative ones included.
    ColourValue Pixel(int x, int y) const;

    // Sets the colour at (x, y); a position outside the image is ignored.
    void SetPixel(int x, int y, ColourValue colour);

    // Row forms of the two for the converter's hot path: the colours of the
    // out.size() pixels from (x, y) rightwards, exactly as Pixel() reads them one
    // by one, and the colours set from (x, y) rightwards as by SetPixel().
    void ReadRow(int x, int y, std::span<ColourValue> out) const;
    void SetRow(int x, int y, std::span<const ColourValue> colours);

    // Replaces the image by a blank one of the given size, every pixel white.
    void SetSize(int width, int height);

    // Replaces the image by the BMP file at `path`, which must be a regular file
    // (a FIFO, a device or a folder is "Cannot open file"). Throws BitmapError;
    // after a failure the bitmap keeps its previous image.
    void LoadFromFile(const std::string& path);

    // The same for a file already in memory (the fuzz target loads this way).
    void LoadFromBytes(std::span<const std::uint8_t> bytes);

  private:
    class Image;
    std::unique_ptr<Image> image_;
};

}  // namespace platform
