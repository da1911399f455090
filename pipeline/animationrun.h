#pragma once
// One conversion run of the converter's core, as a user of the converter makes
// it, without the window, on a converter core of its own:
//
//   AnimationRun run(out, positions);  // the converter as it starts
//   for each image:
//       load it into run.Core().SourceBitmap
//       run.Add();                      // ConvertFrame, WriteFrame
//   run.Finish();                       // closes the file
//
// The first image plays the one the user clicks before converting: it is
// previewed at the start-up offsets (0, 0), then each scroll bar that is not
// at 0 is moved to its position, which sets its offset from that image's size
// (ChangeWidth, ChangeHeight). Only then is the output file created, so an
// input that fails at its first image leaves no file. Before the first image
// the grid holds what the converter starts with: every cell index 0, black.
// The previews of the first image write only cells that its own conversion
// writes again, so frames smaller than 80 x 50 keep black in the cells they do
// not cover, and a later image smaller than an earlier one keeps the earlier
// one's cells there, as in the converter. Runs side by side, on threads of
// their own, share nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "colour/dither.h"
#include "colour/gridscaler.h"
#include "converter/converter.h"
#include "pipeline/clipframes.h"

namespace pipeline {

// The converter's two scroll bars, 0-100.
struct ScrollPositions {
    int col = 0;
    int row = 0;
};

// How the cells' colours are chosen: by the converter's brightness bands, or
// the nearest C64 colours by the CIEDE2000 difference.
enum class Colours { kLuma, kNearest };

// How each frame becomes the 80 x 50 cells. The defaults are the converter's
// own way, which gives the road's bytes: the window at the scroll positions,
// colours by brightness bands. Otherwise the whole frame is scaled onto the
// cells (kFit, kFill: see colour/gridscaler.h) and its colours are the
// nearest ones, dithered or not (colour/dither.h); a dither always takes the
// nearest colours.
struct PictureOptions {
    colour::Framing framing = colour::Framing::kWindow;
    platform::ColourValue pad = 0;  // black
    Colours colours = Colours::kLuma;
    colour::Dither dither = colour::Dither::kNone;
    colour::DitherSettings settings;
};

class AnimationRun {
  public:
    // The converter as it starts: grid all 0, offsets 0, empty source image,
    // white preview. Creates nothing yet.
    AnimationRun(std::string out, ScrollPositions positions, const PictureOptions& picture = {});
    // Closes an unfinished output, keeping every byte written.
    ~AnimationRun();
    AnimationRun(const AnimationRun&) = delete;
    AnimationRun& operator=(const AnimationRun&) = delete;

    // The converter core the run converts with.
    tessaro::Converter& Core() { return converter_; }

    // Converts the image in Core().SourceBitmap and appends its frame. Throws
    // JobError naming the output, with what it keeps.
    void Add();

    // The same for a clip's frame of which only the window is read. The first
    // frame's size sets the offsets (ScrollOffset, as the scroll bars do);
    // OffsetX(), OffsetY() then give where to read every frame's window. The
    // window goes into Core().SourceBitmap as an image of its own, the part of
    // it that the frame's size lets the converter convert (at most 80 x 50),
    // which the converter converts at offset 0, 0: the same cells as the frame
    // at the offsets. The first frame's previews are not played: they write
    // only cells that its conversion writes again.
    void SetOffsetsFrom(std::int32_t width, std::int32_t height);
    std::int32_t OffsetX() const { return offsetX_; }
    std::int32_t OffsetY() const { return offsetY_; }
    void AddWindow(const FrameWindow& window);
    // Closes the output. Throws JobError. A run without images creates an
    // empty file.
    void Finish();

    std::int64_t Frames() const { return frames_; }
    // What stays of the output after a failure: "<out> keeps the <n> frames
    // written before it (<bytes> bytes)", or that it was not created.
    std::string KeptNote() const;

  private:
    // The clicked image's previews and scroll bars, then Create.
    void Open();
    // Creates the output file; JobError when it cannot be created.
    void Create();
    // ConvertFrame and WriteFrame.
    void Write();

    std::string out_;
    ScrollPositions positions_;
    tessaro::Converter converter_;
    // The cells' colours when not by the brightness bands.
    std::unique_ptr<colour::CellColours> cellColours_;
    bool opened_ = false;
    std::int64_t frames_ = 0;
    std::int32_t offsetX_ = 0;
    std::int32_t offsetY_ = 0;
};

}  // namespace pipeline
