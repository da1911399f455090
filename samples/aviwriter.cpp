#include "samples/aviwriter.h"

#include <algorithm>

#include "image/bmpformat.h"
#include "samples/writefile.h"

namespace samples {

namespace {

// avih flag: the file has an idx1 index.
constexpr std::uint32_t kAvifHasIndex = 0x10;
// idx1 flags: the chunk is a key frame; the chunk takes no time (a palette change).
constexpr std::uint32_t kAviifKeyFrame = 0x10;
constexpr std::uint32_t kAviifNoTime = 0x100;
// OpenDML index types: a super index of standard indexes, a standard index of chunks.
constexpr std::uint8_t kIndexOfIndexes = 0x00;
constexpr std::uint8_t kIndexOfChunks = 0x01;
// Bytes of the super index's one entry: offset, size and duration of the ix00 chunk.
constexpr std::uint32_t kSuperEntrySize = 16;
// WAVE_FORMAT_PCM.
constexpr std::uint16_t kWaveFormatPcm = 1;
// Silence of unsigned 8-bit PCM.
constexpr std::uint8_t kPcmSilence = 0x80;
// Audio samples per audio chunk.
constexpr std::uint32_t kSamplesPerChunk = 1000;

class Riff {
  public:
    void U16(std::uint32_t v) {
        bytes_.push_back(static_cast<std::uint8_t>(v));
        bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void FourCc(const std::string& code) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(
                static_cast<std::uint8_t>(i < static_cast<int>(code.size()) ? code[i] : ' '));
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Bytes(const std::vector<std::uint8_t>& data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    // Starts a chunk (or with a list type, a RIFF/LIST) and returns where its size goes.
    std::size_t Begin(const std::string& id, const std::string& listType = "") {
        FourCc(id);
        const std::size_t at = bytes_.size();
        U32(0);
        if (!listType.empty()) FourCc(listType);
        return at;
    }
    // Ends a chunk: fills in its size and pads it to an even length.
    void End(std::size_t sizeAt) {
        const auto size = static_cast<std::uint32_t>(bytes_.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i) bytes_[sizeAt + i] = static_cast<std::uint8_t>(size >> (8 * i));
        if (size % 2 != 0) bytes_.push_back(0);
    }
    // Writes `v` over the bytes at `at`, for an offset known only later.
    void Patch(std::size_t at, std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::size_t Size() const { return bytes_.size(); }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

struct Chunk {
    std::string id;
    std::uint32_t offset;  // of its header, from the "movi" list type
    std::uint32_t size;
    std::uint32_t flags = kAviifKeyFrame;
};

void MainHeader(Riff& riff, std::uint32_t microsPerFrame, std::uint32_t frames, std::int32_t width,
                std::int32_t height) {
    const std::size_t at = riff.Begin("avih");
    riff.U32(microsPerFrame);
    riff.U32(0);  // max bytes per second
    riff.U32(0);  // padding granularity
    riff.U32(kAvifHasIndex);
    riff.U32(frames);
    riff.U32(0);  // initial frames
    riff.U32(1);  // streams
    riff.U32(0);  // suggested buffer size
    riff.U32(static_cast<std::uint32_t>(width));
    riff.U32(static_cast<std::uint32_t>(height));
    for (int i = 0; i < 4; ++i) riff.U32(0);  // reserved
    riff.End(at);
}

void StreamHeader(Riff& riff, const std::string& type, const std::string& handler,
                  std::uint32_t scale, std::uint32_t rate, std::uint32_t length,
                  std::uint32_t sampleSize, std::int32_t width, std::int32_t height) {
    const std::size_t at = riff.Begin("strh");
    riff.FourCc(type);
    riff.FourCc(handler);
    riff.U32(0);  // flags
    riff.U16(0);  // priority
    riff.U16(0);  // language
    riff.U32(0);  // initial frames
    riff.U32(scale);
    riff.U32(rate);
    riff.U32(0);  // start
    riff.U32(length);
    riff.U32(0);           // suggested buffer size
    riff.U32(0xFFFFFFFF);  // quality: default
    riff.U32(sampleSize);
    riff.U16(0);  // rcFrame left, top, right, bottom
    riff.U16(0);
    riff.U16(static_cast<std::uint32_t>(width));
    riff.U16(static_cast<std::uint32_t>(height));
    riff.End(at);
}

// A chunk of `id` holding `data`, noted in `chunks` with its offset from the
// "movi" list type at `moviStart`.
void MovieChunk(Riff& riff, std::size_t moviStart, const std::string& id,
                const std::vector<std::uint8_t>& data, std::uint32_t flags,
                std::vector<Chunk>* chunks) {
    chunks->push_back({id, static_cast<std::uint32_t>(riff.Size() - moviStart),
                       static_cast<std::uint32_t>(data.size()), flags});
    const std::size_t at = riff.Begin(id);
    riff.Bytes(data);
    riff.End(at);
}

// A palette change chunk: first entry, entry count (0 for 256), flags, then the
// entries as red, green, blue and a flag byte each.
std::vector<std::uint8_t> PaletteChangeData(const AviVideo::PaletteChange& change) {
    std::vector<std::uint8_t> data{change.first, static_cast<std::uint8_t>(change.colours.size()),
                                   0, 0};
    for (std::uint32_t colour : change.colours)
        data.insert(data.end(),
                    {static_cast<std::uint8_t>(colour >> 16),
                     static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour), 0});
    return data;
}

// The movie list: each frame's chunk, after the palette changes that come before it.
// Returns where the list type "movi" is, which chunk offsets count from.
std::size_t Movie(Riff& riff, const AviVideo& video, std::vector<Chunk>* chunks,
                  std::vector<Chunk>* frameChunks) {
    const std::size_t movi = riff.Begin("LIST", "movi");
    const std::size_t moviStart = movi + 4;  // the list type "movi"
    for (std::size_t i = 0; i < video.frames.size(); ++i) {
        for (const AviVideo::PaletteChange& change : video.paletteChanges)
            if (change.frame == i)
                MovieChunk(riff, moviStart, "00pc", PaletteChangeData(change), kAviifNoTime,
                           chunks);
        MovieChunk(riff, moviStart, "00db", video.frames[i], kAviifKeyFrame, chunks);
        frameChunks->push_back(chunks->back());
    }
    return moviStart;
}

// An OpenDML standard index of the frame chunks; its offsets count from the
// "movi" list type.
void StandardIndex(Riff& riff, std::size_t moviStart, const std::vector<Chunk>& frames) {
    const std::size_t at = riff.Begin("ix00");
    riff.U16(2);  // longs per entry
    riff.Bytes({0, kIndexOfChunks});
    riff.U32(static_cast<std::uint32_t>(frames.size()));
    riff.FourCc("00db");
    riff.U64(moviStart);  // base offset
    riff.U32(0);          // reserved
    for (const Chunk& chunk : frames) {
        riff.U32(chunk.offset + 8);  // the chunk's data, after its header
        riff.U32(chunk.size);        // bit 31 clear: a key frame
    }
    riff.End(at);
}

void Index(Riff& riff, const std::vector<Chunk>& chunks) {
    const std::size_t at = riff.Begin("idx1");
    for (const Chunk& chunk : chunks) {
        riff.FourCc(chunk.id);
        riff.U32(chunk.flags);
        riff.U32(chunk.offset);
        riff.U32(chunk.size);
    }
    riff.End(at);
}

}  // namespace

std::vector<std::uint8_t> MakeAvi(const AviVideo& video) {
    if ((video.bitCount != 24 && video.bitCount != 8) || video.width <= 0 || video.height <= 0 ||
        video.fps == 0 || video.palette.size() > 256)
        return {};
    for (const AviVideo::PaletteChange& change : video.paletteChanges)
        if (video.bitCount != 8 || change.colours.empty() ||
            change.first + change.colours.size() > 256)
            return {};
    const auto rowSize =
        static_cast<std::uint32_t>(platform::BmpRowSize(video.width, video.bitCount));
    const std::uint32_t imageSize = rowSize * static_cast<std::uint32_t>(video.height);
    for (const auto& frame : video.frames)
        if (!frame.empty() && frame.size() != imageSize) return {};
    const auto frames = static_cast<std::uint32_t>(video.frames.size());
    const std::uint32_t length = video.headerLength.value_or(frames);
    const bool uncompressed = video.fourCc == "DIB ";
    const auto colours = static_cast<std::uint32_t>(video.bitCount == 8 ? video.palette.size() : 0);

    Riff riff;
    const std::size_t file = riff.Begin("RIFF", "AVI ");
    const std::size_t hdrl = riff.Begin("LIST", "hdrl");
    MainHeader(riff, 1000000 / video.fps, length, video.width, video.height);
    const std::size_t strl = riff.Begin("LIST", "strl");
    StreamHeader(riff, "vids", video.fourCc, 1, video.fps, length, 0, video.width, video.height);
    const std::size_t strf = riff.Begin("strf");
    riff.U32(platform::kBmpInfoHeaderSize);
    riff.U32(static_cast<std::uint32_t>(video.width));
    riff.U32(static_cast<std::uint32_t>(video.height));
    riff.U16(1);
    riff.U16(static_cast<std::uint32_t>(video.bitCount));
    if (uncompressed) {
        riff.U32(0);
    } else {
        riff.FourCc(video.fourCc);
    }
    riff.U32(imageSize);
    riff.U32(0);
    riff.U32(0);
    riff.U32(colours);
    riff.U32(colours);
    for (std::uint32_t colour : video.palette) riff.U32(colour & 0xFFFFFF);  // blue, green, red, 0
    riff.End(strf);
    // The super index's one entry, filled in once the standard index is written.
    std::size_t superEntry = 0;
    if (video.openDml) {
        const std::size_t indx = riff.Begin("indx");
        riff.U16(kSuperEntrySize / 4);  // longs per entry
        riff.Bytes({0, kIndexOfIndexes});
        riff.U32(1);  // entries in use
        riff.FourCc("00db");
        for (int i = 0; i < 3; ++i) riff.U32(0);  // reserved
        superEntry = riff.Size();
        riff.Bytes(std::vector<std::uint8_t>(kSuperEntrySize));
        riff.End(indx);
    }
    riff.End(strl);
    if (video.openDml) {
        const std::size_t odml = riff.Begin("LIST", "odml");
        const std::size_t dmlh = riff.Begin("dmlh");
        riff.U32(length);  // total frames
        riff.End(dmlh);
        riff.End(odml);
    }
    riff.End(hdrl);
    std::vector<Chunk> chunks, frameChunks;
    const std::size_t moviStart = Movie(riff, video, &chunks, &frameChunks);
    if (video.openDml) {
        const std::size_t ix00 = riff.Size();
        StandardIndex(riff, moviStart, frameChunks);
        riff.Patch(superEntry, ix00, 8);
        riff.Patch(superEntry + 8, riff.Size() - ix00, 4);
        riff.Patch(superEntry + 12, frames, 4);  // duration
    }
    riff.End(moviStart - 4);
    Index(riff, chunks);
    riff.End(file);
    return riff.Take();
}

std::vector<std::uint8_t> MakeAudioOnlyAvi(std::uint32_t sampleRate, std::uint32_t samples) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (std::uint32_t done = 0; done < samples; done += kSamplesPerChunk)
        blocks.emplace_back(std::min(kSamplesPerChunk, samples - done), kPcmSilence);
    Riff riff;
    const std::size_t file = riff.Begin("RIFF", "AVI ");
    const std::size_t hdrl = riff.Begin("LIST", "hdrl");
    MainHeader(riff, 0, 0, 0, 0);
    const std::size_t strl = riff.Begin("LIST", "strl");
    StreamHeader(riff, "auds", "", 1, sampleRate, samples, 1, 0, 0);
    const std::size_t strf = riff.Begin("strf");
    riff.U16(kWaveFormatPcm);
    riff.U16(1);  // channels
    riff.U32(sampleRate);
    riff.U32(sampleRate);  // bytes per second
    riff.U16(1);           // block align
    riff.U16(8);           // bits per sample
    riff.U16(0);           // extra bytes
    riff.End(strf);
    riff.End(strl);
    riff.End(hdrl);
    const std::size_t movi = riff.Begin("LIST", "movi");
    std::vector<Chunk> chunks;
    for (const auto& block : blocks)
        MovieChunk(riff, movi + 4, "00wb", block, kAviifKeyFrame, &chunks);
    riff.End(movi);
    Index(riff, chunks);
    riff.End(file);
    return riff.Take();
}

bool WriteAvi(const std::string& path, const AviVideo& video) {
    const std::vector<std::uint8_t> bytes = MakeAvi(video);
    return !bytes.empty() && WriteFileBytes(path, bytes);
}

}  // namespace samples
