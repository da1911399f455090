#include "pipeline/clipframes.h"

#include <utility>

#include "extractor/messages.h"
#include "io/filelist.h"
#include "media/packedframe.h"
#include "pipeline/joberror.h"

namespace pipeline {

namespace {

using platform::VideoFile;

// The words of the extractor's messages about any other video file.
constexpr const char* kCannotOpenVideo = "Cannot open video file";

std::string OpenCause(const std::string& clip, VideoFile::OpenFailure failure) {
    // A name ending in ".avi", in any case, is named an AVI file, as the
    // extractor names it.
    std::string cause =
        platform::EndsWithNoCase(clip, ".avi") ? kelvado::kCannotOpenAvi : kCannotOpenVideo;
    switch (failure) {
        case VideoFile::OpenFailure::kNoFile:
            return cause + " " + UnreadableReason(clip).value_or("(not a regular file)");
        case VideoFile::OpenFailure::kNoContainer:
            return cause + " (not a video file that FFmpeg reads)";
        case VideoFile::OpenFailure::kNoVideoStream:
            return cause + " (no video stream)";
        case VideoFile::OpenFailure::kNoDecoder:
            return cause + " (FFmpeg has no decoder for its video)";
    }
    return cause;
}

}  // namespace

ClipFrames::ClipFrames(std::string clip, int decoderThreads) : clip_(std::move(clip)) {
    VideoFile::OpenFailure failure{};
    video_ = VideoFile::Open(clip_.c_str(), &failure, decoderThreads);
    if (!video_) throw JobError(clip_, OpenCause(clip_, failure));
}

ClipFrames::~ClipFrames() = default;

std::string ClipFrames::CannotReadText(std::int32_t index) const {
    if (IsAvi()) return kelvado::CannotReadFrameText(index);
    return "Cannot read frame " + std::to_string(index) + " of the video file";
}

bool ClipFrames::Check(VideoFile::Result result, std::int32_t index) const {
    if (result == VideoFile::Result::kUnreadable) throw JobError(clip_, CannotReadText(index));
    return result == VideoFile::Result::kFrame;
}

bool ClipFrames::ReadSize(std::int32_t index, std::int32_t* width, std::int32_t* height) {
    return Check(video_->GetColours(index, 0, 0, 0, 0, {}, width, height), index);
}

bool ClipFrames::ReadWindow(std::int32_t index, std::int32_t x, std::int32_t y,
                            FrameWindow& window) {
    return Check(video_->GetColours(index, x, y, tessaro::kGridColumns, tessaro::kGridRows,
                                    window.colours, &window.width, &window.height),
                 index);
}

bool ClipFrames::ReadWhole(std::int32_t index, WholeFrame& frame) {
    const platform::BITMAPINFOHEADER* packed = nullptr;
    if (!ReadFrame(index, &packed)) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(packed);
    const std::size_t colourTable =
        packed->biBitCount == 8
            ? platform::PackedFrame::kColourTableEntries * platform::kBmpColourEntrySize
            : 0;
    const std::size_t size =
        packed->biSize + colourTable +
        std::size_t(platform::BmpRowSize(packed->biWidth, packed->biBitCount)) *
            std::size_t(packed->biHeight);
    frame.packed.assign(bytes, bytes + size);
    return true;
}

bool ClipFrames::ReadScaled(std::int32_t index, colour::GridScaler& scaler, FrameWindow& window) {
    const platform::BITMAPINFOHEADER* packed = nullptr;
    if (!ReadFrame(index, &packed)) return false;
    ScaleWhole(*packed, scaler, window);
    return true;
}

void ScaleWhole(const platform::BITMAPINFOHEADER& packed, colour::GridScaler& scaler,
                FrameWindow& window) {
    const platform::BITMAPINFOHEADER& header = packed;
    const std::uint8_t* table = reinterpret_cast<const std::uint8_t*>(&packed) + header.biSize;
    std::array<platform::ColourValue, platform::PackedFrame::kColourTableEntries> colours{};
    std::span<const platform::ColourValue> indexed;
    const std::uint8_t* pixels = table;
    if (header.biBitCount == 8) {
        // Entries of blue, green, red, 0, as the converter reads them.
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const std::uint8_t* entry = table + i * platform::kBmpColourEntrySize;
            colours[i] = platform::ColourValue(entry[2]) | platform::ColourValue(entry[1]) << 8 |
                         platform::ColourValue(entry[0]) << 16;
        }
        indexed = colours;
        pixels += colours.size() * platform::kBmpColourEntrySize;
    }
    // Rows bottom-up: the top row is stored last.
    const auto rowBytes = std::ptrdiff_t(platform::BmpRowSize(header.biWidth, header.biBitCount));
    scaler.ScaleRows(pixels + (header.biHeight - 1) * rowBytes, -rowBytes, header.biWidth,
                     header.biHeight, indexed, window.colours);
    window.width = tessaro::kGridColumns;
    window.height = tessaro::kGridRows;
}

bool ClipFrames::ReadFrame(std::int32_t index, const platform::BITMAPINFOHEADER** packed) {
    return Check(video_->GetFrame(index, packed), index);
}

bool ClipFrames::TakeFrame(std::int32_t index, platform::PackedFrame& into) {
    if (!IsAvi()) return Check(video_->TakeFrame(index, into), index);
    if (!extractorReader_) {
        extractorReader_ = std::make_unique<kelvado::CAviReader>();
        if (!extractorReader_->Open(clip_.c_str()))
            throw JobError(clip_, OpenCause(clip_, VideoFile::OpenFailure::kNoContainer));
    }
    if (extractorReader_->TakeFrame(index, into)) return true;
    // Its header's frames are the clip's: past them is the clip's end.
    return Check(index < 0 || index >= StatedCount().value_or(0) ? VideoFile::Result::kEnd
                                                                 : VideoFile::Result::kUnreadable,
                 index);
}

}  // namespace pipeline
