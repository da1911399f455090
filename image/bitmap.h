#pragma once
// A bitmap as the converter uses it: a size, reads and writes of single pixels
// and of rows, and a loader that replaces its content with a BMP file.
#include <cstdint>
#include <functional>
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

// Image rows `first` to `last` - 1, counted from 0 at the top; rows outside the
// image stand for nothing.
struct RowRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// The rows a load is to read of an image of the given size, which the load knows
// once it has read the file's header.
using RowsWanted = std::function<RowRange(int width, int height)>;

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

    // The same image as LoadFromFile gives, with the same checks and errors, of which
    // only the headers, the colour table and the rows `wanted` names are read before
    // it returns (of an RLE image, its stream as far as the last of those rows). The
    // rest of the file is read on a thread of its own from then on, so that every
    // row reads as the file was at the load, however it changes later: a read of
    // another row waits for that read (never reading the file itself) and takes it.
    // Such a read changes the bitmap, so two threads must not read one bitmap loaded
    // this way at once.
    void LoadRowsFromFile(const std::string& path, const RowsWanted& wanted);

    // Waits until the image holds every row, as a read of any row would.
    void HoldAllRows() const;

    // The same as LoadFromFile for a file already in memory (the fuzz target loads
    // this way).
    void LoadFromBytes(std::span<const std::uint8_t> bytes);

  private:
    class Image;
    std::unique_ptr<Image> image_;
};

}  // namespace platform
