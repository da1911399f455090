#pragma once
// tessaro's converter core: the one Converter the program holds from before
// main until it ends, under the names its window and the window's tests use.
// Every image clicked, every scroll and every run of the window goes through
// it, so each starts from what the one before left.
#include <cstdint>
#include <utility>

#include "converter/converter.h"

namespace tessaro {

extern Converter TheConverter;

inline constinit CellGrid& PixelGrid = TheConverter.PixelGrid;
inline constinit platform::Bitmap& SourceBitmap = TheConverter.SourceBitmap;
inline constinit platform::Bitmap& PreviewBitmap = TheConverter.PreviewBitmap;
inline constinit std::int32_t& OffsetX = TheConverter.OffsetX;
inline constinit std::int32_t& OffsetY = TheConverter.OffsetY;
inline constinit std::int32_t& GridWidth = TheConverter.GridWidth;
inline constinit std::int32_t& GridHeight = TheConverter.GridHeight;
inline constinit platform::ByteFile& AnimFile = TheConverter.AnimFile;

inline C64Index& GridCell(int x, int y) {
    return TheConverter.GridCell(x, y);
}
inline void SetPreviewPainter(PreviewPainter painter) {
    TheConverter.SetPreviewPainter(std::move(painter));
}
inline void ConvertFrame() {
    TheConverter.ConvertFrame();
}
inline platform::RowRange WindowRows(int width, int height) {
    return TheConverter.WindowRows(width, height);
}
inline void ChangeWidth(int position) {
    TheConverter.ChangeWidth(position);
}
inline void ChangeHeight(int position) {
    TheConverter.ChangeHeight(position);
}
inline void WriteFrame() {
    TheConverter.WriteFrame();
}

}  // namespace tessaro
