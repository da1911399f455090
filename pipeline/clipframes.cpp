#include "pipeline/clipframes.h"

#include <algorithm>
#include <utility>

#include "extractor/bmpwriter.h"
#include "extractor/messages.h"
#include "pipeline/joberror.h"

namespace pipeline {

ClipFrames::ClipFrames(std::string clip) : clip_(std::move(clip)) {
    if (!reader_.Open(clip_.c_str())) throw JobError(clip_, kelvado::kCannotOpenAvi);
    std::int32_t width = 0;
    std::int32_t height = 0;
    reader_.GetInfo(&width, &height, &frameCount_);
}

void ClipFrames::ReadWindow(std::int32_t index, std::int32_t x, std::int32_t y,
                            FrameWindow& window) {
    if (loaded_ != index) Load(index);
    window.width = frame_.Width();
    window.height = frame_.Height();
    for (int row = 0; row < tessaro::kGridRows; ++row)
        frame_.ReadRow(x, y + row,
                       std::span(&window.colours[std::size_t(row) * tessaro::kGridColumns],
                                 tessaro::kGridColumns));
}

void ClipFrames::Load(std::int32_t index) {
    loaded_.reset();
    const std::uint8_t* pixels = nullptr;
    const platform::BITMAPINFOHEADER* header = nullptr;
    if (!reader_.GetFrame(index, &pixels, &header))
        throw JobError(clip_, kelvado::CannotReadFrameText(index));
    // The bytes of the file the extractor would write, read by the converter's
    // own loader.
    const kelvado::FrameBmpFile bmp = kelvado::FrameBmp(pixels, header);
    file_.resize(bmp.Size());
    auto at = std::copy(bmp.fileHeader.begin(), bmp.fileHeader.end(), file_.begin());
    at = std::copy(bmp.infoHeader.begin(), bmp.infoHeader.end(), at);
    std::copy(bmp.data.begin(), bmp.data.end(), at);
    try {
        frame_.LoadFromBytes(file_);
    } catch (const platform::BitmapError& error) {
        throw JobError(clip_, kelvado::CannotReadFrameText(index) + " (" + error.what() + ")");
    }
    loaded_ = index;
}

}  // namespace pipeline
