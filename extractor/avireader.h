#pragma once
// Reads the first video stream of an AVI file frame by frame, as packed frames:
// a 40-byte BITMAPINFOHEADER, then at 8 bits or fewer per pixel the colour
// table, then the pixel rows bottom-up, each padded to 4 bytes.
#include <cstdint>

#include "image/bmpformat.h"
#include "media/avifile.h"
#include "media/packedframe.h"

namespace kelvado {

class CAviReader {
  public:
    CAviReader() = default;
    ~CAviReader();  // releases whatever an unfinished use left open
    CAviReader(const CAviReader&) = delete;
    CAviReader& operator=(const CAviReader&) = delete;

    // True when the file, its first video stream and a frame decoder are open.
    bool Open(const char* path);
    // False, outputs untouched, when not open.
    bool GetInfo(std::int32_t* width, std::int32_t* height, std::int32_t* frameCount) const;
    // The number of the stream's first frame, false when not open. Frames are
    // numbered on the stream's time: a stream whose header says it starts late
    // (dwStart) has frames firstFrame to firstFrame + frameCount - 1.
    bool GetFirstFrame(std::int32_t* first) const;
    // Frame `index` on the stream's time. `header` points at the frame's info header and
    // `pixels` biSize bytes after it; both stay valid until the next GetFrame or Close.
    bool GetFrame(std::int32_t index, const std::uint8_t** pixels,
                  const platform::BITMAPINFOHEADER** header);
    // The same frame swapped into `into`, for the caller to keep; the reader
    // keeps into's memory for a later frame. False as GetFrame.
    bool TakeFrame(std::int32_t index, platform::PackedFrame& into);
    bool Close();

  private:
    bool Fail();  // releases what a failed Open obtained; returns false

    platform::AviFilePtr file;
    platform::AviStreamPtr stream;
    platform::AviFrameDecoderPtr getter;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t frameCount = 0;
    std::int32_t firstFrame = 0;
    bool isOpen = false;
};

}  // namespace kelvado
