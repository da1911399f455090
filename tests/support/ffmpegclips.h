#pragma once
// Clips for the video tests: made by the ffmpeg command once per build folder,
// decoded by it for reference, and damaged on purpose.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The folder the clips are kept in, inside the test build folder.
std::filesystem::path ClipFolder();

// ffmpeg's moving test picture at exactly width x height (the generator rounds
// odd sizes, so a larger one is cropped), `frames` frames at 25 per second.
std::string TestPattern(int width, int height, int frames);

// Makes `name` in the clip folder with "ffmpeg <arguments> <file>", once: a
// clip already there is taken as it is (tests may run side by side, so each
// writes a private file and renames it into place). The container follows the
// name's extension. Empty when ffmpeg fails.
std::filesystem::path FfmpegClip(const std::string& name, const std::string& arguments);

// Whether this ffmpeg has the encoder.
bool HasEncoder(const std::string& encoder);

// ffmpeg's own decode of every picture (no frame dropped or repeated by
// timestamps), each as top-down BGR24 rows without padding; empty on failure.
std::vector<std::vector<std::uint8_t>> FfmpegFrames(const std::filesystem::path& clip, int width,
                                                    int height);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
bool WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Where the parts of an AVI file lie, for damaging it on purpose.
struct AviLayout {
    std::size_t mainFrames = 0;    // offset of avih's dwTotalFrames
    std::size_t streamStart = 0;   // offset of the first strh's dwStart
    std::size_t streamLength = 0;  // offset of the first strh's dwLength
    std::size_t frameSize = 0;     // offset of the first strf's biWidth (biHeight follows)
    struct Chunk {
        std::size_t header = 0;  // offset of its 8-byte header
        std::uint32_t size = 0;
    };
    std::vector<Chunk> chunks;  // stream 0's chunks in the movi list, in order
    std::size_t index = 0;      // offset of the idx1 chunk's header, 0 without one
};
// The layout of a plain (not OpenDML) AVI file; empty chunks list when it is none.
AviLayout ReadAviLayout(const std::vector<std::uint8_t>& bytes);

void PutLe32(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value);

// Damage as downloads, other tools and careless edits make it. The idx1
// entry of stream 0's chunk `frame` claims `size` bytes, and with `loseChunk`
// the chunk's own header becomes a JUNK chunk's; false when the file has no
// such entry.
bool ClaimIndexSize(std::vector<std::uint8_t>* bytes, std::size_t frame, std::uint32_t size,
                    bool loseChunk);
// `count` bytes in the middle of the file inverted.
void FlipMiddle(std::vector<std::uint8_t>* bytes, std::size_t count);

}  // namespace testing_support
