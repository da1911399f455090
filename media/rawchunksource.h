#pragma once
// Frames straight from the chunks of uncompressed 24-bit video: a chunk's bytes
// already are the packed frame's rows (bottom-up, or top-down in a file whose
// frames are stored that way), so each frame's chunk is read from the file in
// one scattered read right behind the info header, with no decoder and no copy.
// A frame whose chunk is missing, cut off or of another size than the picture's
// rows cannot be read.
#include <cstdint>
#include <memory>
#include <vector>

#include "media/avichunks.h"
#include "media/chunkreader.h"
#include "media/demuxer.h"
#include "media/framesource.h"

namespace platform {

class RawChunkSource final : public ChunkFrameSource {
  public:
    // The source for the stream, or null when its frames are not uncompressed
    // 24-bit chunks.
    static std::unique_ptr<RawChunkSource> Make(std::shared_ptr<Demuxer> demuxer, int streamIndex);

    bool Read(std::int64_t frame, PackedFrame* into) override;
    // Reads only the rows the rectangle covers.
    bool ReadColours(std::int64_t frame, const FrameRect& rect, ColourRows out, std::int32_t* width,
                     std::int32_t* height) override;
    bool ReadChunk(const AviChunk& chunk, PackedFrame* into) override;
    std::unique_ptr<ChunkReader> Clone() const override;

  private:
    // The chunk of frame `frame`, when it holds a whole picture.
    bool Locate(std::int64_t frame, AviChunk* chunk);

    RawChunkSource(std::shared_ptr<Demuxer> demuxer, int streamIndex, std::int32_t width,
                   std::int32_t height, bool bottomUp);

    std::shared_ptr<Demuxer> demuxer_;
    int streamIndex_;
    AviChunks chunks_;
    std::int32_t width_;
    std::int32_t height_;
    bool bottomUp_;
    std::vector<std::uint8_t> band_;  // the rows a rectangle covers
};

}  // namespace platform
