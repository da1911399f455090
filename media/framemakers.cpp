#include "media/framemakers.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "media/aviindex.h"
#include "media/chunkdecodesource.h"
#include "media/rawchunksource.h"

namespace platform {

namespace {

class ChunkFrames final : public FrameMaker {
  public:
    ChunkFrames(std::unique_ptr<AviChunks> chunks,
                std::vector<std::unique_ptr<ChunkReader>> readers)
        : chunks_(std::move(chunks)), readers_(std::move(readers)) {}

    void Prepare(FrameWork& work) override {
        AviChunks::Find found = chunks_->PictureFor(work.frame, &work.chunk);
        if (found == AviChunks::Find::kNotYetRead) {
            chunks_->ReadTail();
            found = chunks_->PictureFor(work.frame, &work.chunk);
        }
        work.ok = found == AviChunks::Find::kFound;
    }

    bool Make(int worker, FrameWork& work) override {
        return readers_[static_cast<std::size_t>(worker)]->ReadChunk(work.chunk, &work.packed);
    }

    int Workers() const override { return static_cast<int>(readers_.size()); }

  private:
    std::unique_ptr<AviChunks> chunks_;
    std::vector<std::unique_ptr<ChunkReader>> readers_;
};

class DecodedFrames final : public FrameMaker {
  public:
    DecodedFrames(std::unique_ptr<DecodedFrameSource> source, int workers)
        : source_(std::move(source)), converters_(static_cast<std::size_t>(workers)) {}

    void Prepare(FrameWork& work) override {
        if (!work.picture) work.picture = av_frame_alloc_unique();
        work.ok = work.picture && source_->PictureOf(work.frame, work.picture.get());
    }

    bool Make(int worker, FrameWork& work) override {
        return converters_[static_cast<std::size_t>(worker)].Pack(*work.picture, &work.packed);
    }

    int Workers() const override { return static_cast<int>(converters_.size()); }

  private:
    std::unique_ptr<DecodedFrameSource> source_;
    std::vector<PictureConverter> converters_;
};

// How the stream's frames are made ahead of the caller. Frames of more than a
// megapixel cost megabytes each wherever they are held, so fewer are.
struct PipelineShape {
    int workers;         // making frames side by side
    int depth;           // frames under way at most
    int decoderThreads;  // of the decoded path's decoder (each holds about two pictures)
};

PipelineShape ShapeFor(const AVCodecParameters& parameters, bool fromChunks) {
    constexpr std::int64_t kLargePixels = 1 << 20;
    const bool large = std::int64_t{parameters.width} * parameters.height > kLargePixels;
    // Frames made from their chunks alone (each worker reads, and decodes when
    // the codec is intra-only): enough that decoding keeps ahead of writing,
    // one core being the writer's.
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    const int chunkWorkers = std::clamp(cores - 1, 1, large ? 3 : 4);
    // The decoded path decodes on its decoder's threads, in order; three
    // workers convert its pictures. The frame files are written side by side,
    // so decoding is what the extraction waits for: its decoder takes 8
    // threads, which decode about as fast as the 16 libavcodec would take here
    // (2 and 4 made a 1920 x 1080 H.264 clip 1.3-1.5 x ffmpeg's decode alone,
    // 8 1.1-1.2 x, 16 1.2-1.3 x and 60 MB more).
    constexpr int kDecodedWorkers = 3;
    constexpr int kDecoderThreads = 8;
    const int workers = fromChunks ? chunkWorkers : kDecodedWorkers;
    return {workers, workers + (large ? 1 : 2), kDecoderThreads};
}

// The end of the stream's frames as its header states them: its start and length.
std::int64_t StatedEnd(const Demuxer& demuxer, int streamIndex) {
    return AviStreamStart(*demuxer.input, streamIndex) +
           std::max<std::int64_t>(demuxer.format->streams[streamIndex]->nb_frames, 0);
}

}  // namespace

std::unique_ptr<ChunkFrameSource> OpenChunkFrameSource(const std::shared_ptr<Demuxer>& demuxer,
                                                       int streamIndex) {
    if (auto raw = RawChunkSource::Make(demuxer, streamIndex)) return raw;
    return ChunkDecodeSource::Make(demuxer, streamIndex);
}

std::unique_ptr<FrameMaker> MakeChunkFrames(std::unique_ptr<AviChunks> chunks,
                                            std::unique_ptr<ChunkReader> reader, int workers) {
    std::vector<std::unique_ptr<ChunkReader>> readers;
    for (int worker = 1; worker < workers; ++worker) {
        std::unique_ptr<ChunkReader> copy = reader->Clone();
        if (!copy) break;
        readers.push_back(std::move(copy));
    }
    readers.insert(readers.begin(), std::move(reader));
    return std::make_unique<ChunkFrames>(std::move(chunks), std::move(readers));
}

std::unique_ptr<FrameMaker> MakeDecodedFrames(std::unique_ptr<DecodedFrameSource> source,
                                              int workers) {
    return std::make_unique<DecodedFrames>(std::move(source), workers);
}

std::unique_ptr<FramePipeline> OpenChunkPipeline(const std::shared_ptr<Demuxer>& demuxer,
                                                 int streamIndex, const ChunkReader& reader,
                                                 int maxThreads) {
    // The pipeline's threads are the one that finds the chunks and its workers.
    if (maxThreads == 1) return nullptr;
    PipelineShape shape = ShapeFor(*demuxer->format->streams[streamIndex]->codecpar, true);
    if (maxThreads > 1) shape.workers = std::min(shape.workers, maxThreads - 1);
    std::unique_ptr<ChunkReader> copy = reader.Clone();
    if (!copy) return nullptr;
    return std::make_unique<FramePipeline>(
        MakeChunkFrames(std::make_unique<AviChunks>(*demuxer, streamIndex), std::move(copy),
                        shape.workers),
        shape.depth, StatedEnd(*demuxer, streamIndex));
}

std::unique_ptr<FramePipeline> OpenFramePipeline(const std::shared_ptr<Demuxer>& demuxer,
                                                 int streamIndex) {
    if (std::unique_ptr<ChunkFrameSource> reader = OpenChunkFrameSource(demuxer, streamIndex))
        return OpenChunkPipeline(demuxer, streamIndex, *reader);
    const PipelineShape shape = ShapeFor(*demuxer->format->streams[streamIndex]->codecpar, false);
    std::unique_ptr<DecodedFrameSource> source =
        DecodedFrameSource::Make(demuxer, streamIndex, shape.decoderThreads);
    if (!source) return nullptr;
    return std::make_unique<FramePipeline>(MakeDecodedFrames(std::move(source), shape.workers),
                                           shape.depth, StatedEnd(*demuxer, streamIndex));
}

}  // namespace platform
