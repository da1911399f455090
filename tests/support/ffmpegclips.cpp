#include "tests/support/ffmpegclips.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool IdIs(const std::vector<std::uint8_t>& bytes, std::size_t at, const char* id) {
    return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, id, 4) == 0;
}

// RIFF chunk header and list header sizes.
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kListHeader = 12;

}  // namespace

fs::path ClipFolder() {
    const fs::path dir = fs::path(TEST_BINARY_DIR) / "clips";
    fs::create_directories(dir);
    return dir;
}

std::string TestPattern(int width, int height, int frames) {
    return "-f lavfi -i testsrc2=size=" + std::to_string(width + 1) + "x" +
           std::to_string(height + 1) + ":rate=25,format=rgb24,crop=" + std::to_string(width) +
           ":" + std::to_string(height) + ":0:0 -frames:v " + std::to_string(frames);
}

fs::path FfmpegClip(const std::string& name, const std::string& arguments) {
    const fs::path path = ClipFolder() / name;
    if (fs::exists(path)) return path;
    const fs::path part = ClipFolder() / (path.stem().string() + "." + std::to_string(getpid()) +
                                          ".part" + path.extension().string());
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y " + arguments + " '" + part.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return {};
    }
    fs::rename(part, path);
    return path;
}

bool HasEncoder(const std::string& encoder) {
    const std::string command =
        "ffmpeg -nostdin -hide_banner -encoders 2>/dev/null | grep -q ' " + encoder + " '";
    return std::system(command.c_str()) == 0;
}

std::vector<std::vector<std::uint8_t>> FfmpegFrames(const fs::path& clip, int width, int height) {
    const fs::path raw =
        ClipFolder() / (clip.filename().string() + "." + std::to_string(getpid()) + ".raw");
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + clip.string() +
                                "' -fps_mode passthrough -f rawvideo -pix_fmt bgr24 '" +
                                raw.string() + "' 2>/dev/null";
    const bool decoded = std::system(command.c_str()) == 0;
    const std::vector<std::uint8_t> bytes = decoded ? ReadBytes(raw) : std::vector<std::uint8_t>{};
    std::error_code ignored;
    fs::remove(raw, ignored);
    const std::size_t frameSize = static_cast<std::size_t>(width) * height * 3;
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; frameSize > 0 && at + frameSize <= bytes.size(); at += frameSize)
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + frameSize));
    return frames;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

AviLayout ReadAviLayout(const std::vector<std::uint8_t>& bytes) {
    AviLayout layout;
    // Walks RIFF "AVI " and its lists; chunks of stream 0 are "00xx".
    std::size_t at = kListHeader;
    std::vector<std::size_t> ends = {bytes.size()};
    while (at + kChunkHeader <= ends.back()) {
        const std::uint32_t size = Le32(bytes, at + 4);
        if (IdIs(bytes, at, "LIST")) {
            ends.push_back(std::min(bytes.size(), at + kChunkHeader + size));
            at += kListHeader;
            continue;
        }
        if (IdIs(bytes, at, "avih")) layout.mainFrames = at + kChunkHeader + 16;
        if (IdIs(bytes, at, "strh") && layout.streamLength == 0) {
            layout.streamStart = at + kChunkHeader + 28;
            layout.streamLength = at + kChunkHeader + 32;
        }
        if (IdIs(bytes, at, "strf") && layout.frameSize == 0)
            layout.frameSize = at + kChunkHeader + 4;
        if (IdIs(bytes, at, "idx1")) layout.index = at;
        if (bytes[at] == '0' && bytes[at + 1] == '0') layout.chunks.push_back({at, size});
        at += kChunkHeader + size + (size & 1);
        while (ends.size() > 1 && at >= ends.back()) ends.pop_back();
    }
    return layout;
}

void PutLe32(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool ClaimIndexSize(std::vector<std::uint8_t>* bytes, std::size_t frame, std::uint32_t size,
                    bool loseChunk) {
    // An idx1 entry: chunk id, flags, offset, size.
    constexpr std::size_t kEntrySize = 16;
    const AviLayout layout = ReadAviLayout(*bytes);
    if (layout.index == 0 || frame >= layout.chunks.size()) return false;
    std::size_t seen = 0;
    for (std::size_t entry = layout.index + kChunkHeader; entry + kEntrySize <= bytes->size();
         entry += kEntrySize) {
        if ((*bytes)[entry] != '0' || (*bytes)[entry + 1] != '0' || seen++ != frame) continue;
        PutLe32(bytes, entry + 12, size);
        if (loseChunk) std::memcpy(bytes->data() + layout.chunks[frame].header, "JUNK", 4);
        return true;
    }
    return false;
}

void FlipMiddle(std::vector<std::uint8_t>* bytes, std::size_t count) {
    const std::size_t middle = bytes->size() / 2;
    for (std::size_t i = middle; i < std::min(middle + count, bytes->size()); ++i)
        (*bytes)[i] ^= 0xFF;
}

}  // namespace testing_support
