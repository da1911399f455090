#include "tests/support/framecheck.h"

#include <random>
#include <span>

#include "extractor/bmpwriter.h"

namespace testing_support {

Frame ToTopDownBgr(const platform::BITMAPINFOHEADER& header, const std::uint8_t* pixels) {
    const int width = header.biWidth;
    const int height = header.biHeight;
    const std::uint8_t* table = pixels;
    const std::uint8_t* rows = header.biBitCount == 8 ? pixels + header.biClrUsed * 4 : pixels;
    const int rowSize = static_cast<int>(platform::BmpRowSize(width, header.biBitCount));
    Frame out;
    out.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row = rows + y * rowSize;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* bgr = header.biBitCount == 8 ? table + row[x] * 4 : row + x * 3;
            out.insert(out.end(), bgr, bgr + 3);
        }
    }
    return out;
}

Frame PackedCopy(const platform::BITMAPINFOHEADER* header, const std::uint8_t* pixels) {
    const std::size_t table = header->biBitCount <= 8 ? header->biClrUsed * 4 : 0;
    const auto* start = reinterpret_cast<const std::uint8_t*>(header);
    return {start, pixels + table + header->biSizeImage};
}

std::unique_ptr<platform::Bitmap> BmpOf(const Frame& packed) {
    const auto* header = reinterpret_cast<const platform::BITMAPINFOHEADER*>(packed.data());
    const kelvado::FrameBmpFile bmp = kelvado::FrameBmp(packed.data() + header->biSize, header);
    std::vector<std::uint8_t> file(bmp.fileHeader.begin(), bmp.fileHeader.end());
    file.insert(file.end(), bmp.infoHeader.begin(), bmp.infoHeader.end());
    file.insert(file.end(), bmp.data.begin(), bmp.data.end());
    auto bitmap = std::make_unique<platform::Bitmap>();
    bitmap->LoadFromBytes(file);
    return bitmap;
}

std::vector<platform::ColourValue> ColoursOf(const platform::Bitmap& bitmap, const Rect& r) {
    std::vector<platform::ColourValue> colours(static_cast<std::size_t>(r.width) * r.height);
    for (std::int32_t j = 0; j < r.height; ++j)
        bitmap.ReadRow(r.x, r.y + j,
                       std::span(colours.data() + static_cast<std::size_t>(j) * r.width,
                                 static_cast<std::size_t>(r.width)));
    return colours;
}

std::vector<std::vector<std::int64_t>> ReadingOrders(std::int64_t frames, int length,
                                                     unsigned seed) {
    std::vector<std::int64_t> all(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) all[static_cast<std::size_t>(i)] = i;
    std::vector<std::vector<std::int64_t>> orders = {
        std::vector<std::int64_t>(all.begin() + frames / 2 - frames / 10, all.end()),
        std::vector<std::int64_t>(all.rbegin(), all.rend())};
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> middle(frames / 4, frames / 4 + frames / 2 - 1);
    for (int k = 0; k < 3; ++k) {
        std::vector<std::int64_t> order;
        for (int n = 0; n < length; ++n) order.push_back(middle(random));
        orders.push_back(order);
    }
    return orders;
}

}  // namespace testing_support
