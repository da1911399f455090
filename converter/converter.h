#pragma once
// The converter's core: the state of its conversions (the pixel grid, the
// source image and the preview, the window's offsets, the animation file) and
// what the converter does with it. tessaro holds one for as long as it runs
// (converter/programstate.h); each conversion of the command line holds one of
// its own, so conversions side by side share nothing.
//
//   Converter converter;                        // the state the converter starts in
//   converter.SourceBitmap.LoadFromFile(file);  // the image clicked
//   converter.ChangeWidth(50);                  // a scroll bar: the offset, then ConvertFrame
//   converter.AnimFile.Rewrite(out);
//   converter.ConvertFrame();                   // the window into PixelGrid and the preview
//   converter.WriteFrame();                     // PixelGrid appended to AnimFile as a frame
//   converter.AnimFile.Close();
//
// ConvertFrame and the scroll bars are the frame grabber's (grabber.cpp),
// WriteFrame the frame writer's (framewriter.cpp; the frame's layout in frameformat.h).
#include <cstdint>

#include "converter/grabber.h"
#include "image/bitmap.h"
#include "io/bytefile.h"

namespace tessaro {

class Converter {
  public:
    // The state the converter starts in: every cell 0 (black), the preview
    // 80 x 50 and white, the source image empty, the offsets 0, no file open.
    Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // 80 columns x 50 rows of C64 colour indices, column by column: cell (x, y)
    // is byte x * 50 + y. Never cleared; each ConvertFrame overwrites only the
    // cells it converts.
    CellGrid PixelGrid{};
    C64Index& GridCell(int x, int y) { return PixelGrid[x * kGridRows + y]; }
    const C64Index& GridCell(int x, int y) const { return PixelGrid[x * kGridRows + y]; }

    // Made in this order as the converter starts.
    platform::Bitmap PreviewBitmap;  // 80 x 50
    platform::Bitmap SourceBitmap;   // the most recently loaded image
    std::int32_t OffsetX = 0;        // source position of the window's top-left pixel
    std::int32_t OffsetY = 0;
    std::int32_t GridWidth = 0;   // columns the last ConvertFrame converted
    std::int32_t GridHeight = 0;  // rows the last ConvertFrame converted

    // The output file of the conversion run.
    platform::ByteFile AnimFile;

    // Where each ConvertFrame's preview is drawn; without a painter nowhere.
    void SetPreviewPainter(PreviewPainter painter);

    // Quantises the window of SourceBitmap at (OffsetX, OffsetY), as much of it
    // as the image's size gives (at most 80 x 50), into PixelGrid and the
    // preview, and has the preview drawn (also when nothing was converted).
    void ConvertFrame();
    // ConvertFrame with the window's indices chosen by `quantise` instead of the
    // brightness bands.
    void ConvertFrame(const WindowQuantiser& quantise);

    // The rows ConvertFrame reads of an image of the given size at the present
    // offsets: OffsetY to OffsetY + GridHeight - 1. A conversion run loads only
    // these (platform::Bitmap::LoadRowsFromFile).
    platform::RowRange WindowRows(int width, int height) const;

    // The scroll-bar handlers' logic: set OffsetX (OffsetY) from the current
    // source width (height) and the position, then ConvertFrame.
    void ChangeWidth(int position);
    void ChangeHeight(int position);

    // Appends the frame built from PixelGrid to AnimFile. Throws
    // platform::IoError; the bytes before a failed one stay in the file.
    void WriteFrame();

  private:
    template <typename Quantise>
    void ConvertWindow(Quantise quantise);
    // The indices of a width x height window, row after row, into their cells.
    void StoreInGrid(const C64Index* indices, int width, int height);

    PreviewPainter painter_;
};

// The converter's WindowRows as a load takes them: a run's
// converter.SourceBitmap.LoadRowsFromFile(file, WindowRowsOf(converter)).
platform::RowsWanted WindowRowsOf(const Converter& converter);

}  // namespace tessaro
