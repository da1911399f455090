#include "media/avichunks.h"

#include <algorithm>
#include <iterator>

#include "media/aviindex.h"

namespace platform {

namespace {

// The index points at a chunk's 8-byte header (its id and size); the data follows.
constexpr std::int64_t kChunkHeaderSize = 8;

}  // namespace

AviChunks::AviChunks(const Demuxer& demuxer, int streamIndex)
    : format_(*demuxer.format), streamIndex_(streamIndex), fileSize_(demuxer.input->Size()) {
    AVStream* stream = format_.streams[streamIndex_];
    const int entries = avformat_index_get_entries_count(stream);
    indexed_ = entries > 0;
    if (!indexed_) return;
    known_ = avformat_index_get_entry(stream, entries - 1)->timestamp + 1;
    // FFmpeg's index keeps only chunks with data; empty ones after the last of
    // them are dropped frames when the file's index lists them and the
    // stream's length counts them (a length beyond the index is no frame).
    if (const std::optional<std::int64_t> listed = ListedAviChunks(*demuxer.input, streamIndex)) {
        const std::int64_t claimed = stream->nb_frames > 0 ? stream->nb_frames : *listed;
        known_ = std::max(known_,
                          AviStreamStart(*demuxer.input, streamIndex) + std::min(*listed, claimed));
    }
}

std::optional<AviChunk> AviChunks::Entry(int index) const {
    AVStream* stream = format_.streams[streamIndex_];
    const AVIndexEntry* entry = avformat_index_get_entry(stream, index);
    if (entry == nullptr) return std::nullopt;
    AviChunk chunk;
    chunk.number = entry->timestamp;
    chunk.rank = index;
    chunk.position = entry->pos + kChunkHeaderSize;
    chunk.size = entry->size;
    chunk.key =
        indexed_ ? (entry->flags & AVINDEX_KEYFRAME) != 0 : scannedKeys_.count(chunk.number) != 0;
    return chunk;
}

AviChunks::Find AviChunks::PictureFor(std::int64_t frame, AviChunk* chunk) const {
    if (frame < 0) return Find::kMissing;
    if (frame >= known_) return end_ ? Find::kMissing : Find::kNotYetRead;
    AVStream* stream = format_.streams[streamIndex_];
    const int index =
        av_index_search_timestamp(stream, frame, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    const std::optional<AviChunk> found = Entry(index);
    if (!found || found->size == 0 || found->position > fileSize_ ||
        found->size > fileSize_ - found->position)
        return Find::kMissing;
    *chunk = *found;
    return Find::kFound;
}

std::optional<AviChunk> AviChunks::ByRank(std::int64_t rank) const {
    if (rank < 0 || rank > INT32_MAX) return std::nullopt;
    return Entry(static_cast<int>(rank));
}

std::optional<AviChunk> AviChunks::At(std::int64_t number) const {
    AVStream* stream = format_.streams[streamIndex_];
    std::optional<AviChunk> chunk =
        Entry(av_index_search_timestamp(stream, number, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY));
    if (chunk && chunk->number != number) return std::nullopt;
    return chunk;
}

std::optional<AviChunk> AviChunks::ReadAs(std::int64_t number, std::int64_t position) const {
    std::optional<AviChunk> chunk = At(number);
    if (position < 0 || (chunk && chunk->position == position)) return chunk;
    // The index lists the chunks in the order of the file.
    AVStream* stream = format_.streams[streamIndex_];
    int low = 0;
    int high = avformat_index_get_entries_count(stream);
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (avformat_index_get_entry(stream, middle)->pos + kChunkHeaderSize < position)
            low = middle + 1;
        else
            high = middle;
    }
    if (std::optional<AviChunk> there = Entry(low); there && there->position == position)
        return there;
    return chunk;
}

std::optional<AviChunk> AviChunks::KeyAtOrBefore(std::int64_t number) const {
    if (!indexed_) {
        const auto key = scannedKeys_.upper_bound(number);
        return key == scannedKeys_.begin() ? std::nullopt : At(*std::prev(key));
    }
    AVStream* stream = format_.streams[streamIndex_];
    return Entry(av_index_search_timestamp(stream, number, AVSEEK_FLAG_BACKWARD));
}

std::optional<AviChunk> AviChunks::KeyBefore(const AviChunk& key) const {
    return key.number > 0 ? KeyAtOrBefore(key.number - 1) : std::nullopt;
}

void AviChunks::Saw(std::int64_t number) {
    if (number >= known_) known_ = number + 1;
}

void AviChunks::SawEnd() {
    end_ = true;
}

void AviChunks::ReadTail() {
    if (end_ || tailRead_) return;
    tailRead_ = true;
    AVStream* stream = format_.streams[streamIndex_];
    const int entries = avformat_index_get_entries_count(stream);
    // A file with an index is read from its last chunk with data; one without
    // is read from its start, where the demuxer still is.
    if (indexed_) {
        const std::int64_t last = avformat_index_get_entry(stream, entries - 1)->timestamp;
        if (av_seek_frame(&format_, streamIndex_, last, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            return;
    }
    PacketPtr packet = av_packet_alloc_unique();
    if (!packet) return;
    while (av_read_frame(&format_, packet.get()) >= 0) {
        if (packet->stream_index == streamIndex_ && packet->dts != AV_NOPTS_VALUE) {
            Saw(packet->dts);
            if (!indexed_ && packet->size > 0 && (packet->flags & AV_PKT_FLAG_KEY) != 0)
                scannedKeys_.insert(packet->dts);
        }
        av_packet_unref(packet.get());
    }
    SawEnd();
}

}  // namespace platform
