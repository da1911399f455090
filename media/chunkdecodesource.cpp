#include "media/chunkdecodesource.h"

#include <utility>

#include "media/videodecoder.h"

namespace platform {

namespace {

// Codecs whose every picture decodes from its own chunk alone.
bool DecodesAlone(const AVCodecParameters& parameters) {
    switch (parameters.codec_id) {
        case AV_CODEC_ID_MJPEG:
        case AV_CODEC_ID_UTVIDEO:
        case AV_CODEC_ID_DVVIDEO:
        case AV_CODEC_ID_PRORES:
        case AV_CODEC_ID_PNG:
            return true;
        case AV_CODEC_ID_RAWVIDEO:
            // At 8 bits or fewer the colour table may come in a chunk's side data.
            return parameters.bits_per_coded_sample > 8;
        default:
            return false;
    }
}

// One decoder thread: the frames are decoded side by side instead.
constexpr int kDecoderThreads = 1;

}  // namespace

ChunkDecodeSource::ChunkDecodeSource(std::shared_ptr<Demuxer> demuxer, int streamIndex,
                                     VideoDecoder decoder)
    : demuxer_(std::move(demuxer)),
      streamIndex_(streamIndex),
      chunks_(*demuxer_, streamIndex),
      errors_(std::move(decoder.errors)),
      codec_(std::move(decoder.codec)),
      packet_(av_packet_alloc_unique()),
      picture_(av_frame_alloc_unique()) {}

std::unique_ptr<ChunkDecodeSource> ChunkDecodeSource::Make(std::shared_ptr<Demuxer> demuxer,
                                                           int streamIndex) {
    const AVStream& stream = *demuxer->format->streams[streamIndex];
    if (!DecodesAlone(*stream.codecpar)) return nullptr;
    VideoDecoder decoder = OpenVideoDecoder(stream, kDecoderThreads);
    if (!decoder.codec || !decoder.intraOnly) return nullptr;
    std::unique_ptr<ChunkDecodeSource> source(
        new ChunkDecodeSource(std::move(demuxer), streamIndex, std::move(decoder)));
    if (!source->packet_ || !source->picture_) return nullptr;
    source->DecodeFirst();
    return source;
}

void ChunkDecodeSource::DecodeFirst() {
    const std::optional<AviChunk> first = chunks_.First();
    AviChunk chunk;
    if (first && chunks_.PictureFor(first->number, &chunk) == AviChunks::Find::kFound)
        Decode(chunk);
}

std::unique_ptr<ChunkReader> ChunkDecodeSource::Clone() const {
    return Make(demuxer_, streamIndex_);
}

bool ChunkDecodeSource::Locate(std::int64_t frame, AviChunk* chunk) {
    AviChunks::Find found = chunks_.PictureFor(frame, chunk);
    if (found == AviChunks::Find::kNotYetRead) {
        chunks_.ReadTail();
        found = chunks_.PictureFor(frame, chunk);
    }
    return found == AviChunks::Find::kFound;
}

bool ChunkDecodeSource::Decode(const AviChunk& chunk) {
    if (pictureChunk_ == chunk.number) return true;
    pictureChunk_.reset();
    AVPacket* packet = packet_.get();
    av_packet_unref(packet);
    if (chunk.size <= 0 || chunk.size > INT32_MAX ||
        av_new_packet(packet, static_cast<int>(chunk.size)) < 0)
        return false;
    const iovec piece{packet->data, static_cast<std::size_t>(chunk.size)};
    if (!demuxer_->input->ReadAt(chunk.position, {&piece, 1})) return false;
    packet->pts = packet->dts = chunk.number;
    packet->flags |= AV_PKT_FLAG_KEY;
    AVCodecContext* codec = codec_.get();
    DecodeErrors::SetNumber(*codec, chunk.number);
    bool decoded = avcodec_send_packet(codec, packet) >= 0;
    int received = decoded ? avcodec_receive_frame(codec, picture_.get()) : -1;
    if (received == AVERROR(EAGAIN)) {
        // A decoder that holds the picture back gives it at the end.
        avcodec_send_packet(codec, nullptr);
        received = avcodec_receive_frame(codec, picture_.get());
        avcodec_flush_buffers(codec);
    }
    // On its one thread the decoder's marks on the picture are reliable.
    const bool damaged = !errors_->Take().empty() || (received == 0 && MarkedDamaged(*picture_));
    if (received < 0 || damaged) {
        avcodec_flush_buffers(codec);
        return false;
    }
    pictureChunk_ = chunk.number;
    return true;
}

bool ChunkDecodeSource::ReadChunk(const AviChunk& chunk, PackedFrame* into) {
    return Decode(chunk) && converter_.Pack(*picture_, into);
}

bool ChunkDecodeSource::Read(std::int64_t frame, PackedFrame* into) {
    AviChunk chunk;
    return Locate(frame, &chunk) && ReadChunk(chunk, into);
}

bool ChunkDecodeSource::ReadColours(std::int64_t frame, const FrameRect& rect, ColourRows out,
                                    std::int32_t* width, std::int32_t* height) {
    AviChunk chunk;
    if (!Locate(frame, &chunk) || !Decode(chunk)) return false;
    *width = picture_->width;
    *height = picture_->height;
    return converter_.ReadColours(*picture_, rect, out);
}

}  // namespace platform
