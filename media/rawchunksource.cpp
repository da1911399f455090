#include "media/rawchunksource.h"

#include <cstring>
#include <limits>
#include <vector>

namespace platform {

RawChunkSource::RawChunkSource(std::shared_ptr<Demuxer> demuxer, int streamIndex,
                               std::int32_t width, std::int32_t height, bool bottomUp)
    : demuxer_(std::move(demuxer)),
      streamIndex_(streamIndex),
      chunks_(*demuxer_, streamIndex),
      width_(width),
      height_(height),
      bottomUp_(bottomUp) {}

std::unique_ptr<RawChunkSource> RawChunkSource::Make(std::shared_ptr<Demuxer> demuxer,
                                                     int streamIndex) {
    const AVCodecParameters& parameters = *demuxer->format->streams[streamIndex]->codecpar;
    if (parameters.codec_id != AV_CODEC_ID_RAWVIDEO || parameters.codec_tag != 0 ||
        parameters.bits_per_coded_sample != 24 || parameters.width <= 0 || parameters.height <= 0)
        return nullptr;
    const std::int64_t imageSize = BmpRowSize(parameters.width, 24) * parameters.height;
    if (imageSize > std::numeric_limits<std::int32_t>::max() - kBmpInfoHeaderSize) return nullptr;
    // FFmpeg marks the extra data of a bottom-up DIB stream so.
    static constexpr char kBottomUp[] = "BottomUp";
    const bool bottomUp =
        parameters.extradata_size >= static_cast<int>(sizeof kBottomUp) &&
        std::memcmp(parameters.extradata + parameters.extradata_size - sizeof kBottomUp, kBottomUp,
                    sizeof kBottomUp) == 0;
    return std::unique_ptr<RawChunkSource>(new RawChunkSource(
        std::move(demuxer), streamIndex, parameters.width, parameters.height, bottomUp));
}

bool RawChunkSource::Locate(std::int64_t frame, AviChunk* chunk) {
    AviChunks::Find found = chunks_.PictureFor(frame, chunk);
    if (found == AviChunks::Find::kNotYetRead) {
        chunks_.ReadTail();
        found = chunks_.PictureFor(frame, chunk);
    }
    return found == AviChunks::Find::kFound &&
           chunk->size == BmpRowSize(width_, 24) * static_cast<std::int64_t>(height_);
}

bool RawChunkSource::Read(std::int64_t frame, PackedFrame* into) {
    AviChunk chunk;
    return Locate(frame, &chunk) && ReadChunk(chunk, into);
}

std::unique_ptr<ChunkReader> RawChunkSource::Clone() const {
    return std::unique_ptr<ChunkReader>(
        new RawChunkSource(demuxer_, streamIndex_, width_, height_, bottomUp_));
}

bool RawChunkSource::ReadChunk(const AviChunk& chunk, PackedFrame* into) {
    if (chunk.size != BmpRowSize(width_, 24) * static_cast<std::int64_t>(height_) ||
        !into->Reset(width_, height_, 24))
        return false;
    if (bottomUp_) {
        const std::span<std::uint8_t> rows = into->Rows();
        const iovec piece{rows.data(), rows.size()};
        return demuxer_->input->ReadAt(chunk.position, {&piece, 1});
    }
    // A top-down chunk's rows go into the packed frame last row first.
    std::vector<iovec> pieces(static_cast<std::size_t>(height_));
    for (std::int32_t y = 0; y < height_; ++y) pieces[y] = {into->PictureRow(y), into->RowSize()};
    return demuxer_->input->ReadAt(chunk.position, pieces);
}

bool RawChunkSource::ReadColours(std::int64_t frame, const FrameRect& rect, ColourRows out,
                                 std::int32_t* width, std::int32_t* height) {
    AviChunk chunk;
    if (!Locate(frame, &chunk)) return false;
    *width = width_;
    *height = height_;
    if (rect.width <= 0 || rect.height <= 0) return true;
    // The chunk's rows from the first to the last one the rectangle covers.
    const auto rowSize = static_cast<std::size_t>(BmpRowSize(width_, 24));
    const auto fileRow = [this](std::int32_t y) { return bottomUp_ ? height_ - 1 - y : y; };
    const std::int32_t first = std::min(fileRow(rect.y), fileRow(rect.y + rect.height - 1));
    band_.resize(rowSize * static_cast<std::size_t>(rect.height));
    const iovec piece{band_.data(), band_.size()};
    if (!demuxer_->input->ReadAt(chunk.position + static_cast<std::int64_t>(first * rowSize),
                                 {&piece, 1}))
        return false;
    for (std::int32_t j = 0; j < rect.height; ++j) {
        const std::uint8_t* row = band_.data() + (fileRow(rect.y + j) - first) * rowSize;
        ColourValue* to = out.pixels + j * out.stride;
        for (std::int32_t i = 0; i < rect.width; ++i) {
            const std::uint8_t* bgr = row + (rect.x + i) * 3;
            to[i] = ColourValue(bgr[2]) | ColourValue(bgr[1]) << 8 | ColourValue(bgr[0]) << 16;
        }
    }
    return true;
}

}  // namespace platform
