// Loads arbitrary bytes as a BMP file and reads a bounded set of its pixels: the
// top-left 256 x 256 one by one and row by row, the corners and positions just
// outside. A load of some rows only (the window's 50, as a conversion run reads
// them) must fail as the whole load does and read those rows as it does, and
// every row once it has taken the rest of the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "image/bmpreader.h"

namespace {

// The rows of a window a third of the way down the image, as a run would read them.
platform::RowRange Window(int, int height) {
    return {height / 3, height / 3 + 50};
}

void CheckRowLoad(const std::uint8_t* data, std::size_t size) {
    std::optional<platform::BmpImage> whole;
    std::string wholeError;
    try {
        auto copy = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        std::copy_n(data, size, copy.get());
        whole.emplace(std::move(copy), size);
    } catch (const platform::BitmapError& e) {
        wholeError = e.what();
    }
    const platform::FileReader read = [&](std::int64_t at, std::uint8_t* out,
                                          std::int64_t count) -> std::int64_t {
        const std::int64_t n = std::clamp<std::int64_t>(std::int64_t(size) - at, 0, count);
        if (n > 0) std::memcpy(out, data + at, std::size_t(n));
        return n;
    };
    std::optional<platform::BmpImage> rows;
    std::string rowsError;
    try {
        rows.emplace(read, std::int64_t(size), Window);
    } catch (const platform::BitmapError& e) {
        rowsError = e.what();
    }
    if (wholeError != rowsError || whole.has_value() != rows.has_value()) __builtin_trap();
    if (!whole) return;
    if (whole->Width() != rows->Width() || whole->Height() != rows->Height()) __builtin_trap();
    const int w = std::min(whole->Width(), 256);
    std::vector<platform::ColourValue> a(static_cast<std::size_t>(w));
    std::vector<platform::ColourValue> b(a.size());
    const platform::RowRange range = Window(whole->Width(), whole->Height());
    for (std::int64_t y = range.first; y < std::min<std::int64_t>(range.last, whole->Height());
         ++y) {
        if (!rows->Holds(int(y))) __builtin_trap();
        if (w == 0) continue;
        whole->ReadRow(0, int(y), w, a.data());
        rows->ReadRow(0, int(y), w, b.data());
        if (a != b) __builtin_trap();
    }
    // The rest of the file taken later: then every row reads as the whole file.
    std::vector<std::int64_t> got;
    for (const platform::FilePart& part : rows->UnreadParts())
        got.push_back(read(part.at, part.out, part.count));
    rows->TakeRest(got);
    if (!rows->HoldsEveryRow()) __builtin_trap();
    for (int y = 0; y < std::min(whole->Height(), 256); ++y) {
        if (w == 0) break;
        whole->ReadRow(0, y, w, a.data());
        rows->ReadRow(0, y, w, b.data());
        if (a != b) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckRowLoad(data, size);
    platform::Bitmap bitmap;
    try {
        bitmap.LoadFromBytes(std::span<const std::uint8_t>(data, size));
    } catch (const platform::BitmapError&) {
        return 0;
    }
    const int w = bitmap.Width();
    const int h = bitmap.Height();
    volatile platform::ColourValue sink = 0;
    for (int y = 0; y < std::min(h, 256); ++y)
        for (int x = 0; x < std::min(w, 256); ++x) sink = sink + bitmap.Pixel(x, y);
    // Row reads, one pixel either side of the same stretch, agree with single ones.
    std::vector<platform::ColourValue> row(std::size_t(std::min(w, 256) + 2));
    for (int y = 0; y < std::min(h, 256); ++y) {
        bitmap.ReadRow(-1, y, row);
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (row[i] != bitmap.Pixel(int(i) - 1, y)) __builtin_trap();
        }
    }
    const int probes[][2] = {{w - 1, h - 1}, {w - 1, 0}, {0, h - 1}, {w / 2, h / 2},
                             {-1, 0},        {0, -1},    {w, 0},     {0, h}};
    for (const auto& [x, y] : probes) sink = sink + bitmap.Pixel(x, y);
    bitmap.SetPixel(w - 1, h - 1, 0);
    sink = sink + bitmap.Pixel(w - 1, h - 1);
    return 0;
}
