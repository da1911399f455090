#pragma once
// Writes small uncompressed AVI files: one video stream of 24-bit BGR or 8-bit
// palettised frames, or one stream of silent 8-bit PCM audio and no video.
//
//   RIFF "AVI "
//     LIST "hdrl"  avih, LIST "strl" (strh, strf[, indx]), [LIST "odml" (dmlh)]
//     LIST "movi"  one "00db" (or "00wb") chunk per frame, empty for a dropped frame;
//                  a "00pc" chunk before a frame whose palette changes; [ix00]
//     idx1         one entry per chunk
//
// With the OpenDML index, the stream list's super index "indx" points at one
// standard index "ix00" at the end of the movie list, which lists the frame
// chunks (not the palette changes, which only idx1 lists).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace samples {

struct AviVideo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitCount = 24;                   // 24 or 8
    std::vector<std::uint32_t> palette;  // 8-bit only: 0x00RRGGBB, up to 256 entries
    std::uint32_t fps = 25;
    // Each frame's pixel rows bottom-up, each row padded to 4 bytes; an empty
    // frame is written as an empty chunk, a dropped frame.
    std::vector<std::vector<std::uint8_t>> frames;
    // Four-character code of the video format; "DIB " with compression 0 is
    // uncompressed. Another code makes a file that needs that decoder.
    std::string fourCc = "DIB ";
    // Palette changes (8-bit only): before frame `frame`, the entries from
    // `first` on become `colours` (0x00RRGGBB).
    struct PaletteChange {
        std::size_t frame = 0;
        std::uint8_t first = 0;
        std::vector<std::uint32_t> colours;  // 1 to 256 entries
    };
    std::vector<PaletteChange> paletteChanges;
    // The stream's length as its header states it; by default the number of frames.
    std::optional<std::uint32_t> headerLength;
    // An OpenDML index as well as idx1.
    bool openDml = false;
};

// The whole file; empty when a frame's size does not match the rows it needs.
std::vector<std::uint8_t> MakeAvi(const AviVideo& video);
// A file with only an audio stream of `samples` silent 8-bit mono samples.
std::vector<std::uint8_t> MakeAudioOnlyAvi(std::uint32_t sampleRate, std::uint32_t samples);

// MakeAvi written to `path`; false when it cannot be made or written.
bool WriteAvi(const std::string& path, const AviVideo& video);

}  // namespace samples
