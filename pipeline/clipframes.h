#pragma once
// The frames of a clip's first video stream as the converter reads them: the
// colour values of the 80 x 50 window at a position of frame i, exactly as the
// converter reads those pixels from the BMP file that the extractor writes for
// frame i, without the file.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "converter/grabber.h"
#include "extractor/avireader.h"
#include "platform/bitmap.h"

namespace pipeline {

// The window's pixels row after row, kOutsideColour where it lies outside the
// frame, and the frame's size.
struct FrameWindow {
    std::array<platform::ColourValue, tessaro::kGridColumns * tessaro::kGridRows> colours;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class ClipFrames {
  public:
    // Opens the clip; throws JobError naming it with "Cannot open AVI file".
    explicit ClipFrames(std::string clip);

    std::int32_t FrameCount() const { return frameCount_; }
    const std::string& Clip() const { return clip_; }

    // The window of frame `index` whose top-left pixel is (x, y) in the frame.
    // Throws JobError naming the clip with "Cannot read frame <index> of the
    // AVI file".
    void ReadWindow(std::int32_t index, std::int32_t x, std::int32_t y, FrameWindow& window);

  private:
    // Decodes frame `index` into frame_.
    void Load(std::int32_t index);

    std::string clip_;
    kelvado::CAviReader reader_;
    std::int32_t frameCount_ = 0;
    std::vector<std::uint8_t> file_;  // the frame's BMP file, reused frame to frame
    platform::Bitmap frame_;
    std::optional<std::int32_t> loaded_;  // the frame in frame_
};

}  // namespace pipeline
