#include "extractor/avireader.h"

#include <algorithm>
#include <cstdint>

namespace kelvado {

CAviReader::~CAviReader() {
    if (isOpen) Close();
}

bool CAviReader::Open(const char* path) {
    isOpen = false;
    // Whatever a failed step obtained is released here; the caller does not
    // call Close after a failed Open.
    getter.reset();
    stream.reset();
    file = platform::OpenAviFile(path);
    if (!file) return false;
    platform::AviFileInfo fileInfo;
    if (!platform::GetFileInfo(*file, &fileInfo)) return Fail();
    stream = platform::GetStream(*file, platform::AviStreamType::kVideo, 0);
    if (!stream) return Fail();
    platform::AviStreamInfo streamInfo;
    if (!platform::GetStreamInfo(*stream, &streamInfo)) return Fail();
    width = streamInfo.frame.right - streamInfo.frame.left;
    height = streamInfo.frame.bottom - streamInfo.frame.top;
    // Frames are numbered on the stream's time, and their numbers stay within
    // 32 bits: a length beyond them (a damaged header) is cut there.
    firstFrame = static_cast<std::int32_t>(std::min<std::int64_t>(streamInfo.start, INT32_MAX));
    frameCount = static_cast<std::int32_t>(streamInfo.length);
    if (firstFrame > 0)
        frameCount = static_cast<std::int32_t>(
            std::min<std::int64_t>(streamInfo.length, std::int64_t{INT32_MAX} - firstFrame));
    getter = platform::OpenFrameDecoder(*stream);
    if (!getter) return Fail();
    isOpen = true;
    return true;
}

bool CAviReader::Fail() {
    getter.reset();
    stream.reset();
    file.reset();
    return false;
}

bool CAviReader::GetInfo(std::int32_t* widthOut, std::int32_t* heightOut,
                         std::int32_t* frameCountOut) const {
    if (!isOpen) return false;
    *widthOut = width;
    *heightOut = height;
    *frameCountOut = frameCount;
    return true;
}

bool CAviReader::GetFirstFrame(std::int32_t* first) const {
    if (!isOpen) return false;
    *first = firstFrame;
    return true;
}

bool CAviReader::GetFrame(std::int32_t index, const std::uint8_t** pixels,
                          const platform::BITMAPINFOHEADER** header) {
    if (!isOpen || index < firstFrame || index - firstFrame >= frameCount) return false;
    const platform::BITMAPINFOHEADER* frame = platform::GetFrame(*getter, index);
    if (frame == nullptr) return false;
    *header = frame;
    *pixels = reinterpret_cast<const std::uint8_t*>(frame) + frame->biSize;
    return true;
}

bool CAviReader::TakeFrame(std::int32_t index, platform::PackedFrame& into) {
    if (!isOpen || index < firstFrame || index - firstFrame >= frameCount) return false;
    return platform::TakeFrame(*getter, index, into);
}

bool CAviReader::Close() {
    if (!isOpen) return false;
    isOpen = false;
    getter.reset();
    stream.reset();
    file.reset();
    return true;
}

}  // namespace kelvado
