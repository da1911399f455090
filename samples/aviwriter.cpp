#include "samples/aviwriter.h"

#include <algorithm>

#include "platform/bmpformat.h"
#include "samples/writefile.h"

namespace samples {

namespace {

// avih flag: the file has an idx1 index.
constexpr std::uint32_t kAvifHasIndex = 0x10;
// idx1 flag: the chunk is a key frame.
constexpr std::uint32_t kAviifKeyFrame = 0x10;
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
    std::size_t Size() const { return bytes_.size(); }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

struct Chunk {
    std::string id;
    std::uint32_t offset;  // from the "movi" list type
    std::uint32_t size;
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

void Movie(Riff& riff, const std::vector<std::vector<std::uint8_t>>& frames, const std::string& id,
           std::vector<Chunk>* chunks) {
    const std::size_t movi = riff.Begin("LIST", "movi");
    const std::size_t moviStart = movi + 4;  // the list type "movi"
    for (const auto& frame : frames) {
        chunks->push_back({id, static_cast<std::uint32_t>(riff.Size() - moviStart),
                           static_cast<std::uint32_t>(frame.size())});
        const std::size_t at = riff.Begin(id);
        riff.Bytes(frame);
        riff.End(at);
    }
    riff.End(movi);
}

void Index(Riff& riff, const std::vector<Chunk>& chunks) {
    const std::size_t at = riff.Begin("idx1");
    for (const Chunk& chunk : chunks) {
        riff.FourCc(chunk.id);
        riff.U32(kAviifKeyFrame);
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
    const auto rowSize =
        static_cast<std::uint32_t>(platform::BmpRowSize(video.width, video.bitCount));
    const std::uint32_t imageSize = rowSize * static_cast<std::uint32_t>(video.height);
    for (const auto& frame : video.frames)
        if (!frame.empty() && frame.size() != imageSize) return {};
    const auto frames = static_cast<std::uint32_t>(video.frames.size());
    const bool uncompressed = video.fourCc == "DIB ";
    const auto colours = static_cast<std::uint32_t>(video.bitCount == 8 ? video.palette.size() : 0);

    Riff riff;
    const std::size_t file = riff.Begin("RIFF", "AVI ");
    const std::size_t hdrl = riff.Begin("LIST", "hdrl");
    MainHeader(riff, 1000000 / video.fps, frames, video.width, video.height);
    const std::size_t strl = riff.Begin("LIST", "strl");
    StreamHeader(riff, "vids", video.fourCc, 1, video.fps, frames, 0, video.width, video.height);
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
    riff.End(strl);
    riff.End(hdrl);
    std::vector<Chunk> chunks;
    Movie(riff, video.frames, "00db", &chunks);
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
    std::vector<Chunk> chunks;
    Movie(riff, blocks, "00wb", &chunks);
    Index(riff, chunks);
    riff.End(file);
    return riff.Take();
}

bool WriteAvi(const std::string& path, const AviVideo& video) {
    const std::vector<std::uint8_t> bytes = MakeAvi(video);
    return !bytes.empty() && WriteFileBytes(path, bytes);
}

}  // namespace samples
