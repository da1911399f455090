#pragma once
// Exporting an animation: frames N to M as the C64 screen shows them (no
// border), each cell a square of 4·K pixels, at F frames per second, into
//
//   name.gif         a GIF of exactly the 16 colours that loops for ever
//   name.mp4         H.264 in MP4     } yuv420p, as players expect
//   name.webm        VP9 in WebM      }
//   name.png         one frame as a PNG image
//   name%04d.png     one PNG file a frame, numbered by the frame's number in
//                    the animation (%d and %0Nd, N from 1 to 9, work alike)
//   name.prg         a C64 program that plays the frames, looping
//   name.crt         an EasyFlash cartridge image that does (c64program.h)
//
// The type comes from the name's ending, in any case. Everything is checked
// before the output is created, so a bad setting leaves no file behind.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "animation/anifile.h"

namespace animation {

enum class ExportKind { kGif, kMp4, kWebm, kPng, kPngSeries, kPrg, kCrt };

inline constexpr int kMaxExportScale = 12;  // 3840 x 2400 pixels
inline constexpr int kMinExportFps = 1;
// A GIF's delays are hundredths of a second: 100 frames a second is its limit.
inline constexpr int kMaxExportFps = 100;

struct ExportSettings {
    int scale = 1;  // the pictures' (a C64 program has none)
    // A whole number for the pictures; for a C64 program any number of
    // hundredths up to 50.
    double fps = 25;
    std::optional<std::int64_t> first;  // default: frame 0
    std::optional<std::int64_t> last;   // default: the last whole frame
};

// What an export will do, once its settings are checked.
struct ExportPlan {
    ExportKind kind = ExportKind::kGif;
    std::int64_t first = 0;
    std::int64_t last = 0;
    int width = 0;  // pixels of each picture
    int height = 0;
    std::int64_t Frames() const { return last - first + 1; }
};

// The kind of output `path` names, from its ending; none for other endings.
std::optional<ExportKind> ExportKindOf(const std::string& path);

// The file name of frame `number` of a PNG series: the pattern's %d or %0Nd
// replaced by the number (at least N digits).
std::string SeriesFileName(const std::string& pattern, std::int64_t number);

// Checks the output name and the settings against the animation. Throws
// AnimationError with the message to show.
ExportPlan PlanExport(const AniFile& animation, const std::string& path,
                      const ExportSettings& settings);

// Called after each frame written, with the frames done and the frames in all;
// false stops the export there.
using ExportProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

struct ExportResult {
    std::int64_t frames = 0;  // frames written
    bool stopped = false;     // ended early by the progress callback
};

// Writes the export. A stopped export still ends its file properly: it holds
// the frames written so far. A C64 program is made whole in memory first and
// then written, never in part, and it is not stopped. Throws AnimationError: a setting that
// PlanExport refuses (nothing is written then), or a failure to read or write, after which what was
// written stays on disk.
ExportResult Export(const AniFile& animation, const std::string& path,
                    const ExportSettings& settings, const ExportProgress& progress = {});

}  // namespace animation
