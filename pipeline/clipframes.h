#pragma once
// The frames of a clip's first video stream as the converter's source image:
// frame i loaded into a bitmap exactly as the converter loads the BMP file that
// the extractor writes for it, without the file.
#include <cstdint>
#include <string>
#include <vector>

#include "extractor/avireader.h"
#include "platform/bitmap.h"

namespace pipeline {

class ClipFrames {
  public:
    // Opens the clip; throws JobError naming it with "Cannot open AVI file".
    explicit ClipFrames(std::string clip);

    std::int32_t FrameCount() const { return frameCount_; }
    const std::string& Clip() const { return clip_; }

    // Replaces the bitmap's image by frame `index`. Throws JobError naming the
    // clip with "Cannot read frame <index> of the AVI file".
    void Load(std::int32_t index, platform::Bitmap& bitmap);

  private:
    std::string clip_;
    kelvado::CAviReader reader_;
    std::int32_t frameCount_ = 0;
    std::vector<std::uint8_t> file_;  // the frame's BMP file, reused frame to frame
};

}  // namespace pipeline
