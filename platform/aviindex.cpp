#include "platform/aviindex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

namespace platform {

namespace {

using FourCc = std::array<char, 4>;

// A chunk is its id and size, its data, and a pad byte when the size is odd.
constexpr std::int64_t kChunkHeaderSize = 8;
// A RIFF file or list starts with its type after its header.
constexpr std::int64_t kListTypeSize = 4;
// An idx1 entry: chunk id, flags, offset, size.
constexpr std::int64_t kIdx1EntrySize = 16;
constexpr std::int64_t kIdx1EntriesPerRead = 4096;
// An OpenDML index chunk's header after its id and size: wLongsPerEntry,
// bIndexSubType, bIndexType, nEntriesInUse, dwChunkId, then 12 bytes (the
// super index's reserved words, or a standard index's base offset and a
// reserved word).
constexpr std::int64_t kOdmlHeaderSize = 24;
constexpr std::uint8_t kIndexOfIndexes = 0x00;
constexpr std::uint8_t kIndexOfChunks = 0x01;
// A super index entry: qwOffset of the ix## chunk, dwSize, dwDuration.
constexpr std::int64_t kSuperEntrySize = 16;

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Le64(const std::uint8_t* p) {
    return Le32(p) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

bool Read(const MediaInput& input, std::int64_t position, void* into, std::int64_t size) {
    const iovec piece{into, static_cast<std::size_t>(size)};
    return position >= 0 && input.ReadAt(position, {&piece, 1});
}

bool Is(const FourCc& id, const char (&name)[5]) {
    return std::memcmp(id.data(), name, 4) == 0;
}

struct Chunk {
    FourCc id{};
    FourCc listType{};      // of a LIST
    std::int64_t data = 0;  // where its data starts (after a list's type)
    std::int64_t size = 0;  // of its data, clipped to the file
};

// Calls `visit` for each chunk between `begin` and `end` in turn, until it
// returns false or a header cannot be read.
void ForEachChunk(const MediaInput& input, std::int64_t begin, std::int64_t end,
                  const std::function<bool(const Chunk&)>& visit) {
    end = std::min(end, input.Size());
    for (std::int64_t at = begin; at + kChunkHeaderSize <= end;) {
        std::uint8_t header[kChunkHeaderSize + kListTypeSize];
        if (!Read(input, at, header, kChunkHeaderSize)) return;
        Chunk chunk;
        std::memcpy(chunk.id.data(), header, 4);
        const std::int64_t size = Le32(header + 4);
        chunk.data = at + kChunkHeaderSize;
        chunk.size = std::min(size, end - chunk.data);
        if (Is(chunk.id, "LIST")) {
            if (chunk.size < kListTypeSize || !Read(input, chunk.data, header, kListTypeSize))
                return;
            std::memcpy(chunk.listType.data(), header, 4);
            chunk.data += kListTypeSize;
            chunk.size -= kListTypeSize;
        }
        if (!visit(chunk)) return;
        at += kChunkHeaderSize + size + (size & 1);
    }
}

// The entries an idx1 chunk lists for the stream.
std::optional<std::int64_t> CountIdx1(const MediaInput& input, const Chunk& idx1, int stream) {
    std::vector<std::uint8_t> block(kIdx1EntriesPerRead * kIdx1EntrySize);
    std::int64_t count = 0;
    const std::int64_t entries = idx1.size / kIdx1EntrySize;
    for (std::int64_t first = 0; first < entries; first += kIdx1EntriesPerRead) {
        const std::int64_t n = std::min(kIdx1EntriesPerRead, entries - first);
        if (!Read(input, idx1.data + first * kIdx1EntrySize, block.data(), n * kIdx1EntrySize))
            return std::nullopt;
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint8_t* id = &block[i * kIdx1EntrySize];
            const bool digits = id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9';
            const bool paletteChange = id[2] == 'p' && id[3] == 'c';
            if (digits && (id[0] - '0') * 10 + (id[1] - '0') == stream && !paletteChange) ++count;
        }
    }
    return count;
}

// The entries an OpenDML index lists: a standard index's own, or the sum of
// those its super index points at. An index whose entries would run past the
// file counts as unreadable.
std::optional<std::int64_t> CountOdml(const MediaInput& input, std::int64_t data, std::int64_t size,
                                      bool nested) {
    std::uint8_t header[kOdmlHeaderSize];
    if (size < kOdmlHeaderSize || !Read(input, data, header, kOdmlHeaderSize)) return std::nullopt;
    const std::int64_t longsPerEntry = header[0] | header[1] << 8;
    const std::uint8_t type = header[3];
    const std::int64_t entries = Le32(header + 4);
    const std::int64_t entrySize = longsPerEntry * 4;
    if (entrySize == 0 || entries > (size - kOdmlHeaderSize) / entrySize) return std::nullopt;
    if (type == kIndexOfChunks) return entries;
    if (type != kIndexOfIndexes || nested || entrySize < kSuperEntrySize) return std::nullopt;

    std::int64_t count = 0;
    for (std::int64_t i = 0; i < entries; ++i) {
        std::uint8_t entry[kSuperEntrySize];
        if (!Read(input, data + kOdmlHeaderSize + i * entrySize, entry, kSuperEntrySize))
            return std::nullopt;
        const std::uint64_t offset = Le64(entry);
        if (offset > static_cast<std::uint64_t>(input.Size())) return std::nullopt;
        std::uint8_t chunkHeader[kChunkHeaderSize];
        const auto at = static_cast<std::int64_t>(offset);
        if (!Read(input, at, chunkHeader, kChunkHeaderSize)) return std::nullopt;
        const std::int64_t chunkSize =
            std::min<std::int64_t>(Le32(chunkHeader + 4), input.Size() - at - kChunkHeaderSize);
        const std::optional<std::int64_t> part =
            CountOdml(input, at + kChunkHeaderSize, chunkSize, true);
        if (!part) return std::nullopt;
        count += *part;
    }
    return count;
}

}  // namespace

std::optional<std::int64_t> ListedAviChunks(const MediaInput& input, int stream) {
    std::uint8_t riff[kChunkHeaderSize + kListTypeSize];
    if (!Read(input, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0)
        return std::nullopt;
    const std::int64_t riffEnd = kChunkHeaderSize + Le32(riff + 4);

    std::optional<Chunk> indx;
    std::optional<Chunk> idx1;
    ForEachChunk(input, sizeof riff, riffEnd, [&](const Chunk& top) {
        if (Is(top.id, "idx1")) idx1 = top;
        if (Is(top.id, "LIST") && Is(top.listType, "hdrl")) {
            int strl = 0;
            ForEachChunk(input, top.data, top.data + top.size, [&](const Chunk& list) {
                if (!Is(list.id, "LIST") || !Is(list.listType, "strl")) return true;
                if (strl++ != stream) return true;
                ForEachChunk(input, list.data, list.data + list.size, [&](const Chunk& inner) {
                    if (Is(inner.id, "indx")) indx = inner;
                    return !indx;
                });
                return false;
            });
        }
        return true;
    });
    if (indx) return CountOdml(input, indx->data, indx->size, false);
    if (idx1) return CountIdx1(input, *idx1, stream);
    return std::nullopt;
}

}  // namespace platform
