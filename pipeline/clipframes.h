#pragma once
// The frames of a clip's first video stream (platform::VideoFile: an AVI file
// as the extractor reads it, or any other container FFmpeg reads), as the
// command line's jobs take them: the colour values of the 80 x 50 window at a
// position of frame i, exactly as the converter reads those pixels from the
// BMP file that the extractor writes for frame i, without the file; or frame i
// as the extractor writes it.
//
// Failures are JobErrors naming the clip, in the extractor's words for an AVI
// file ("Cannot open AVI file", "Cannot read frame <n> of the AVI file") and in
// the same words about a video file for any other.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/gridscaler.h"
#include "converter/grabber.h"
#include "extractor/avireader.h"
#include "image/bitmap.h"
#include "image/bmpformat.h"
#include "media/packedframe.h"
#include "media/videofile.h"

namespace pipeline {

// The window's pixels row after row, kOutsideColour where it lies outside the
// frame, and the frame's size.
struct FrameWindow {
    std::array<platform::ColourValue, tessaro::kGridColumns * tessaro::kGridRows> colours;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// A frame whole as the extractor writes it: its packed frame (see
// media/packedframe.h), copied.
struct WholeFrame {
    std::vector<std::uint8_t> packed;
};

// A packed frame scaled onto the 80 x 50 cells by `scaler`, as a window of
// 80 x 50.
void ScaleWhole(const platform::BITMAPINFOHEADER& packed, colour::GridScaler& scaler,
                FrameWindow& window);

class ClipFrames {
  public:
    // Opens the clip, its decoder with `decoderThreads` threads (0: as many as
    // the codec finds useful); throws JobError with the cause.
    explicit ClipFrames(std::string clip, int decoderThreads);
    ~ClipFrames();
    ClipFrames(const ClipFrames&) = delete;
    ClipFrames& operator=(const ClipFrames&) = delete;

    const std::string& Clip() const { return clip_; }
    // Whether the clip is read as an AVI file, with the extractor's numbering.
    bool IsAvi() const { return video_->IsAvi(); }
    // Whether each frame decodes from its own chunk alone (see VideoFile).
    bool FramesDecodeAlone() const { return video_->FramesDecodeAlone(); }
    // The frames an AVI file's header states, which are its frames; for any
    // other container the count it keeps, if it keeps one (its frames are the
    // pictures decoding gives, which only their end tells).
    std::optional<std::int64_t> StatedCount() const { return video_->FrameCount(); }
    // The first frame's number: an AVI stream's start on its time, else 0.
    std::int64_t FirstFrame() const { return video_->FirstFrame(); }

    // The size of frame `index`. False when the clip has no such frame (past
    // its end); throws JobError "Cannot read frame <index> of the AVI file"
    // (or video file) when it cannot be read.
    bool ReadSize(std::int32_t index, std::int32_t* width, std::int32_t* height);
    // The window of frame `index` whose top-left pixel is (x, y) in the frame;
    // false and throws as ReadSize.
    bool ReadWindow(std::int32_t index, std::int32_t x, std::int32_t y, FrameWindow& window);
    // Frame `index` whole; false and throws as ReadSize.
    bool ReadWhole(std::int32_t index, WholeFrame& frame);
    // Frame `index` whole, scaled onto the 80 x 50 cells by `scaler`
    // (ScaleWhole, from the packed frame as read); false and throws as ReadSize.
    bool ReadScaled(std::int32_t index, colour::GridScaler& scaler, FrameWindow& window);
    // Frame `index` as a packed frame, valid until the next read; false and
    // throws as ReadSize.
    bool ReadFrame(std::int32_t index, const platform::BITMAPINFOHEADER** packed);
    // Frame `index` swapped into `into` for the caller to keep (the clip keeps
    // into's memory for a later frame); false and throws as ReadSize. The
    // frames of an AVI file come from the extractor's own reader, which makes
    // them ahead on threads of its own (decoded in order and packed side by
    // side, where its chunks do not make them alone).
    bool TakeFrame(std::int32_t index, platform::PackedFrame& into);

    // "Cannot read frame <index> of the AVI file" (or video file).
    std::string CannotReadText(std::int32_t index) const;

  private:
    // False for kEnd; throws for kUnreadable.
    bool Check(platform::VideoFile::Result result, std::int32_t index) const;

    std::string clip_;
    std::unique_ptr<platform::VideoFile> video_;
    std::unique_ptr<kelvado::CAviReader> extractorReader_;  // opened at the first TakeFrame
};

}  // namespace pipeline
