#include "platform/rawchunksource.h"

#include <cstring>
#include <limits>
#include <vector>

namespace platform {

RawChunkSource::RawChunkSource(std::shared_ptr<Demuxer> demuxer, int streamIndex,
                               std::int32_t width, std::int32_t height, bool bottomUp)
    : demuxer_(std::move(demuxer)),
      chunks_(*demuxer_->format, streamIndex, demuxer_->input->Size()),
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

bool RawChunkSource::Read(std::int64_t frame, PackedFrame* into) {
    AviChunk chunk;
    AviChunks::Find found = chunks_.PictureFor(frame, &chunk);
    if (found == AviChunks::Find::kNotYetRead) {
        chunks_.ReadTail();
        found = chunks_.PictureFor(frame, &chunk);
    }
    if (found != AviChunks::Find::kFound || !into->Reset(width_, height_, 24)) return false;
    if (chunk.size != static_cast<std::int64_t>(into->Header()->biSizeImage)) return false;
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

}  // namespace platform
