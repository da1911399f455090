#include "media/aviindex.h"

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
// In a stream's format header (BITMAPINFOHEADER): where biBitCount and
// biClrUsed lie; its colour table follows it (biSize bytes from its start).
constexpr std::int64_t kInfoHeaderSize = 40;
constexpr std::int64_t kBitCountAt = 14;
constexpr std::int64_t kColoursUsedAt = 32;
// A palette change chunk: bFirstEntry, bNumEntries (0 for 256), wFlags, then
// four bytes an entry (red, green, blue, flags).
constexpr std::int64_t kPaletteChangeHeaderSize = 4;
constexpr std::int64_t kPaletteEntrySize = 4;
constexpr std::uint32_t kOpaque = 0xFF000000;
// A standard index entry: dwOffset of the chunk's data from the index's base
// offset, dwSize with its top bit set for a chunk that is no key frame.
constexpr std::int64_t kStandardEntrySize = 8;
constexpr std::uint32_t kOdmlDeltaFrame = 0x80000000;
// An idx1 entry's flag of a key frame (AVIIF_KEYFRAME).
constexpr std::uint32_t kIdx1KeyFrame = 0x10;
// The largest chunk the demuxer's index takes.
constexpr std::int64_t kLargestIndexedChunk = 0x3FFFFFFF;
// Where dwStart lies in a stream header: after fccType, fccHandler, dwFlags,
// wPriority, wLanguage, dwInitialFrames, dwScale and dwRate.
constexpr std::int64_t kStreamStartAt = 28;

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

// A chunk id's two digits: the number of the stream it belongs to, or -1.
int StreamOf(const FourCc& id) {
    const bool digits = id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9';
    return digits ? (id[0] - '0') * 10 + (id[1] - '0') : -1;
}

bool IsPaletteChange(const FourCc& id) {
    return id[2] == 'p' && id[3] == 'c';
}

// One entry an index lists for the stream.
struct IndexEntry {
    std::int64_t header = 0;  // where the chunk's header is said to be (see ForEachIdx1Entry)
    std::int64_t size = 0;    // of its data, as listed
    bool key = false;
};
using EntryVisit = std::function<void(const IndexEntry&)>;

// The stream's entries of an idx1 chunk, in turn. Their offsets count from
// the movi list or from the file's start, as the writer chose; the demuxer
// tells which from where it finds the first chunk. False when the index
// cannot be read.
bool ForEachIdx1Entry(const MediaInput& input, const Chunk& idx1, int stream,
                      const EntryVisit& visit) {
    std::vector<std::uint8_t> block(kIdx1EntriesPerRead * kIdx1EntrySize);
    const std::int64_t entries = idx1.size / kIdx1EntrySize;
    for (std::int64_t first = 0; first < entries; first += kIdx1EntriesPerRead) {
        const std::int64_t n = std::min(kIdx1EntriesPerRead, entries - first);
        if (!Read(input, idx1.data + first * kIdx1EntrySize, block.data(), n * kIdx1EntrySize))
            return false;
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint8_t* at = &block[i * kIdx1EntrySize];
            FourCc id{};
            std::memcpy(id.data(), at, 4);
            if (StreamOf(id) != stream || IsPaletteChange(id)) continue;
            IndexEntry entry;
            entry.key = (Le32(at + 4) & kIdx1KeyFrame) != 0;
            entry.header = Le32(at + 8);
            entry.size = Le32(at + 12);
            visit(entry);
        }
    }
    return true;
}

// An OpenDML standard index: its entries and the chunks they list.
struct OdmlIndex {
    std::int64_t entries = 0;
    std::int64_t entrySize = 0;  // bytes
    std::int64_t first = 0;      // where its first entry is
    std::uint64_t base = 0;      // the offset its entries count from
};

// Calls `visit` for the standard index at `data`, or for each one its super
// index points at. False when an index cannot be read, or its entries would
// run past the file.
bool ForEachOdmlIndex(const MediaInput& input, std::int64_t data, std::int64_t size, bool nested,
                      const std::function<bool(const OdmlIndex&)>& visit) {
    std::uint8_t header[kOdmlHeaderSize];
    if (size < kOdmlHeaderSize || !Read(input, data, header, kOdmlHeaderSize)) return false;
    OdmlIndex index;
    const std::int64_t longsPerEntry = header[0] | header[1] << 8;
    const std::uint8_t type = header[3];
    index.entries = Le32(header + 4);
    index.entrySize = longsPerEntry * 4;
    if (index.entrySize == 0 || index.entries > (size - kOdmlHeaderSize) / index.entrySize)
        return false;
    if (type == kIndexOfChunks) {
        if (index.entrySize < kStandardEntrySize) return false;
        index.base = Le64(header + 12);
        index.first = data + kOdmlHeaderSize;
        return visit(index);
    }
    if (type != kIndexOfIndexes || nested || index.entrySize < kSuperEntrySize) return false;

    for (std::int64_t i = 0; i < index.entries; ++i) {
        std::uint8_t entry[kSuperEntrySize];
        if (!Read(input, data + kOdmlHeaderSize + i * index.entrySize, entry, kSuperEntrySize))
            return false;
        const std::uint64_t offset = Le64(entry);
        if (offset > static_cast<std::uint64_t>(input.Size())) return false;
        std::uint8_t chunkHeader[kChunkHeaderSize];
        const auto at = static_cast<std::int64_t>(offset);
        if (!Read(input, at, chunkHeader, kChunkHeaderSize)) return false;
        const std::int64_t chunkSize =
            std::min<std::int64_t>(Le32(chunkHeader + 4), input.Size() - at - kChunkHeaderSize);
        if (!ForEachOdmlIndex(input, at + kChunkHeaderSize, chunkSize, true, visit)) return false;
    }
    return true;
}

// The entries of an OpenDML index, in turn; their headers are where the
// chunks' headers are in the file.
bool ForEachOdmlEntry(const MediaInput& input, const Chunk& indx, const EntryVisit& visit) {
    return ForEachOdmlIndex(input, indx.data, indx.size, false, [&](const OdmlIndex& index) {
        std::vector<std::uint8_t> block(static_cast<std::size_t>(kIdx1EntriesPerRead) *
                                        index.entrySize);
        for (std::int64_t first = 0; first < index.entries; first += kIdx1EntriesPerRead) {
            const std::int64_t n = std::min(kIdx1EntriesPerRead, index.entries - first);
            if (!Read(input, index.first + first * index.entrySize, block.data(),
                      n * index.entrySize))
                return false;
            for (std::int64_t i = 0; i < n; ++i) {
                const std::uint8_t* at = &block[i * index.entrySize];
                const std::uint32_t size = Le32(at + 4);
                IndexEntry entry;
                entry.header = static_cast<std::int64_t>(index.base + Le32(at)) - kChunkHeaderSize;
                entry.size = size & ~kOdmlDeltaFrame;
                entry.key = (size & kOdmlDeltaFrame) == 0;
                visit(entry);
            }
        }
        return true;
    });
}

// The parts of the file that tell of one stream.
struct StreamParts {
    std::optional<Chunk> strh;  // its header
    std::optional<Chunk> strf;  // its format
    std::optional<Chunk> indx;  // its OpenDML index
    std::optional<Chunk> idx1;  // the file's legacy index
    std::optional<Chunk> movi;  // the first movie list, which idx1 offsets may count from
};

StreamParts FindStreamParts(const MediaInput& input, int stream) {
    StreamParts parts;
    std::uint8_t riff[kChunkHeaderSize + kListTypeSize];
    if (!Read(input, 0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0) return parts;
    const std::int64_t riffEnd = kChunkHeaderSize + Le32(riff + 4);
    ForEachChunk(input, sizeof riff, riffEnd, [&](const Chunk& top) {
        if (Is(top.id, "idx1")) parts.idx1 = top;
        if (Is(top.id, "LIST") && Is(top.listType, "movi") && !parts.movi) parts.movi = top;
        if (Is(top.id, "LIST") && Is(top.listType, "hdrl")) {
            int strl = 0;
            ForEachChunk(input, top.data, top.data + top.size, [&](const Chunk& list) {
                if (!Is(list.id, "LIST") || !Is(list.listType, "strl")) return true;
                if (strl++ != stream) return true;
                ForEachChunk(input, list.data, list.data + list.size, [&](const Chunk& inner) {
                    if (Is(inner.id, "strh") && !parts.strh) parts.strh = inner;
                    if (Is(inner.id, "strf") && !parts.strf) parts.strf = inner;
                    if (Is(inner.id, "indx")) parts.indx = inner;
                    return !parts.indx;
                });
                return false;
            });
        }
        return true;
    });
    return parts;
}

// The stream's entries of the index the demuxer reads; false without one.
bool ForEachEntry(const MediaInput& input, const StreamParts& parts, int stream,
                  const EntryVisit& visit) {
    if (parts.indx) return ForEachOdmlEntry(input, *parts.indx, visit);
    if (parts.idx1) return ForEachIdx1Entry(input, *parts.idx1, stream, visit);
    return false;
}

// The stream header's dwStart, 0 without one.
std::int64_t StartOf(const MediaInput& input, const StreamParts& parts) {
    std::uint8_t start[4];
    if (!parts.strh || parts.strh->size < kStreamStartAt + 4 ||
        !Read(input, parts.strh->data + kStreamStartAt, start, 4))
        return 0;
    return Le32(start);
}

// The demuxer's index entry of frame `frame`, when it has one.
const AVIndexEntry* DemuxerEntry(AVStream* stream, std::int64_t frame) {
    const int index =
        av_index_search_timestamp(stream, frame, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    const AVIndexEntry* entry = avformat_index_get_entry(stream, index);
    return entry != nullptr && entry->timestamp == frame ? entry : nullptr;
}

// The size of the chunk whose header is at `header`, when it is a chunk of
// the stream's frames (of its number, as the demuxer takes any such chunk)
// with data that fits the file and the demuxer's index.
std::optional<std::int64_t> ChunkThere(const MediaInput& input, std::int64_t header, int stream) {
    std::uint8_t bytes[kChunkHeaderSize];
    FourCc id{};
    if (!Read(input, header, bytes, kChunkHeaderSize)) return std::nullopt;
    std::memcpy(id.data(), bytes, 4);
    if (StreamOf(id) != stream || IsPaletteChange(id)) return std::nullopt;
    const std::int64_t size = Le32(bytes + 4);
    if (size == 0 || size > kLargestIndexedChunk || size > input.Size() - header - kChunkHeaderSize)
        return std::nullopt;
    return size;
}

// Whether the chunk whose header is at `header` has the id `id`.
bool ChunkIdThere(const MediaInput& input, std::int64_t header, const FourCc& id) {
    FourCc there{};
    return Read(input, header, there.data(), 4) && there == id;
}

}  // namespace

std::optional<std::int64_t> ListedAviChunks(const MediaInput& input, int stream) {
    const StreamParts parts = FindStreamParts(input, stream);
    if (parts.indx) {
        std::int64_t count = 0;
        const bool read = ForEachOdmlIndex(input, parts.indx->data, parts.indx->size, false,
                                           [&count](const OdmlIndex& index) {
                                               count += index.entries;
                                               return true;
                                           });
        return read ? std::optional(count) : std::nullopt;
    }
    if (!parts.idx1) return std::nullopt;
    std::int64_t count = 0;
    if (!ForEachIdx1Entry(input, *parts.idx1, stream, [&count](const IndexEntry&) { ++count; }))
        return std::nullopt;
    return count;
}

std::int64_t AviStreamStart(const MediaInput& input, int stream) {
    return StartOf(input, FindStreamParts(input, stream));
}

void MendAviIndex(const MediaInput& input, AVFormatContext& format) {
    for (unsigned s = 0; s < format.nb_streams; ++s) {
        AVStream* stream = format.streams[s];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        const int number = static_cast<int>(s);
        const StreamParts parts = FindStreamParts(input, number);
        const std::int64_t start = StartOf(input, parts);
        // The entries to mend, by frame; and how far the demuxer's positions
        // lie from the index's (idx1 offsets may count from the movi list).
        std::vector<std::pair<std::int64_t, IndexEntry>> doubtful;
        std::optional<std::int64_t> shift;
        std::int64_t frame = start;
        std::optional<std::int64_t> lastHeader;
        ForEachEntry(input, parts, number, [&](const IndexEntry& entry) {
            const std::int64_t at = frame++;
            // A second entry of the same chunk the demuxer leaves out as well:
            // its frame repeats the chunk's picture, as a dropped frame does.
            const bool again = lastHeader == entry.header;
            lastHeader = entry.header;
            if (entry.size == 0 || again) return;
            const AVIndexEntry* kept = DemuxerEntry(stream, at);
            if (kept != nullptr && !shift) shift = kept->pos - entry.header;
            if (kept == nullptr || kept->size > input.Size() - kept->pos - kChunkHeaderSize)
                doubtful.emplace_back(at, entry);
        });
        if (!shift) continue;
        for (const auto& [at, entry] : doubtful) {
            const std::int64_t header = entry.header + *shift;
            const std::optional<std::int64_t> size = ChunkThere(input, header, number);
            const bool kept = DemuxerEntry(stream, at) != nullptr;
            if (size)
                av_add_index_entry(stream, header, at, static_cast<int>(*size), 0,
                                   entry.key ? AVINDEX_KEYFRAME : 0);
            else if (!kept)
                av_add_index_entry(stream, header, at, 0, 0, 0);
        }
    }
}

std::optional<AviPalettes> AviPalettes::Read(const MediaInput& input, int stream) {
    const StreamParts parts = FindStreamParts(input, stream);
    if (!parts.idx1 || !parts.strf || parts.indx) return std::nullopt;
    AviPalettes palettes;
    // Where the movie list's type is: relative idx1 offsets count from there.
    const std::int64_t moviType = parts.movi ? parts.movi->data - kListTypeSize : 0;
    std::vector<std::uint8_t> block(kIdx1EntriesPerRead * kIdx1EntrySize);
    const std::int64_t entries = parts.idx1->size / kIdx1EntrySize;
    for (std::int64_t first = 0; first < entries; first += kIdx1EntriesPerRead) {
        const std::int64_t n = std::min(kIdx1EntriesPerRead, entries - first);
        if (!platform::Read(input, parts.idx1->data + first * kIdx1EntrySize, block.data(),
                            n * kIdx1EntrySize))
            return std::nullopt;
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint8_t* at = &block[i * kIdx1EntrySize];
            FourCc id{};
            std::memcpy(id.data(), at, 4);
            if (StreamOf(id) != stream || !IsPaletteChange(id)) continue;
            const std::int64_t offset = Le32(at + 8);
            const std::int64_t size = Le32(at + 12);
            Change change;
            change.header = ChunkIdThere(input, moviType + offset, id) ? moviType + offset : offset;
            std::uint8_t head[kPaletteChangeHeaderSize];
            if (size < kPaletteChangeHeaderSize || !ChunkIdThere(input, change.header, id) ||
                !platform::Read(input, change.header + kChunkHeaderSize, head, sizeof head))
                continue;
            change.first = head[0];
            const std::int64_t count =
                std::min<std::int64_t>(head[1] == 0 ? 256 : head[1],
                                       (size - kPaletteChangeHeaderSize) / kPaletteEntrySize);
            std::vector<std::uint8_t> colours(static_cast<std::size_t>(count * kPaletteEntrySize));
            if (!platform::Read(input, change.header + kChunkHeaderSize + kPaletteChangeHeaderSize,
                                colours.data(), static_cast<std::int64_t>(colours.size())))
                continue;
            for (std::int64_t k = 0; k < count; ++k) {
                const std::uint8_t* rgb = &colours[static_cast<std::size_t>(k * kPaletteEntrySize)];
                change.colours.push_back(kOpaque | rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
            }
            palettes.changes_.push_back(std::move(change));
        }
    }
    if (palettes.changes_.empty()) return std::nullopt;

    // The format header's colour table, blue, green, red and a zero byte an entry.
    std::uint8_t info[kInfoHeaderSize];
    if (parts.strf->size < kInfoHeaderSize ||
        !platform::Read(input, parts.strf->data, info, kInfoHeaderSize))
        return std::nullopt;
    const std::int64_t tableAt = Le32(info);
    const int bits = info[kBitCountAt] | info[kBitCountAt + 1] << 8;
    const std::int64_t used = Le32(info + kColoursUsedAt);
    std::int64_t count = used != 0 ? used : (bits <= 8 ? std::int64_t{1} << bits : 0);
    count = std::clamp<std::int64_t>(
        std::min<std::int64_t>(count, 256), 0,
        std::max<std::int64_t>(parts.strf->size - tableAt, 0) / kPaletteEntrySize);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(count * kPaletteEntrySize));
    if (count > 0 && !platform::Read(input, parts.strf->data + tableAt, table.data(),
                                     static_cast<std::int64_t>(table.size())))
        return std::nullopt;
    palettes.base_.fill(kOpaque);
    for (std::int64_t k = 0; k < count; ++k)
        palettes.base_[static_cast<std::size_t>(k)] =
            kOpaque | Le32(&table[static_cast<std::size_t>(k * kPaletteEntrySize)]);
    return palettes;
}

AviPalettes::Palette AviPalettes::At(std::int64_t header) const {
    Palette palette = base_;
    for (const Change& change : changes_) {
        if (change.header >= header) break;
        for (std::size_t k = 0; k < change.colours.size(); ++k)
            palette[(change.first + k) & 0xFF] = change.colours[k];
    }
    return palette;
}

}  // namespace platform
