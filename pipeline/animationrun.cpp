#include "pipeline/animationrun.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <span>
#include <string_view>
#include <utility>

#include "io/bytefile.h"
#include "pipeline/joberror.h"

namespace pipeline {

namespace {

// The converter's I/O error text with the system's description of its code:
// "I/O error 28 (No space left on device)".
std::string IoCause(const platform::IoError& error) {
    std::string text = error.what();
    constexpr std::string_view kIoError = "I/O error ";
    if (text.starts_with(kIoError)) {
        int code = 0;
        const char* begin = text.data() + kIoError.size();
        const char* end = text.data() + text.size();
        const auto [at, failure] = std::from_chars(begin, end, code);
        if (failure == std::errc() && at == end) text += " " + SystemReason(code);
    }
    return text;
}

}  // namespace

AnimationRun::AnimationRun(std::string out, ScrollPositions positions,
                           const PictureOptions& picture)
    : out_(std::move(out)), positions_(positions) {
    if (picture.colours == Colours::kNearest || picture.dither != colour::Dither::kNone)
        cellColours_ = std::make_unique<colour::CellColours>(picture.dither, picture.settings);
}

AnimationRun::~AnimationRun() {
    if (!converter_.AnimFile.IsOpen()) return;
    try {
        converter_.AnimFile.Close();
    } catch (const platform::IoError&) {
    }
}

void AnimationRun::Open() {
    // The clicked image: its preview, then the scroll bars that move.
    converter_.ConvertFrame();
    if (positions_.col != 0) converter_.ChangeWidth(positions_.col);
    if (positions_.row != 0) converter_.ChangeHeight(positions_.row);
    Create();
}

void AnimationRun::Create() {
    converter_.AnimFile.Rewrite(out_);
    if (!converter_.AnimFile.IsOpen()) {
        // The converter reports this at the first byte, whatever the cause;
        // the system's reason is added here.
        const int error = errno;
        throw JobError(out_, "File access denied " + SystemReason(error));
    }
    opened_ = true;
}

void AnimationRun::Add() {
    if (!opened_) Open();
    Write();
}

void AnimationRun::SetOffsetsFrom(std::int32_t width, std::int32_t height) {
    // A scroll bar left at 0 runs no handler: its offset stays 0.
    if (positions_.col != 0)
        offsetX_ = tessaro::ScrollOffset(width, tessaro::kGridColumns, positions_.col);
    if (positions_.row != 0)
        offsetY_ = tessaro::ScrollOffset(height, tessaro::kGridRows, positions_.row);
}

void AnimationRun::AddWindow(const FrameWindow& window) {
    if (!opened_) Create();
    const int width = std::min(tessaro::kGridColumns, int(window.width));
    const int height = std::min(tessaro::kGridRows, int(window.height));
    converter_.SourceBitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        converter_.SourceBitmap.SetRow(
            0, y,
            std::span(&window.colours[std::size_t(y) * tessaro::kGridColumns], std::size_t(width)));
    converter_.OffsetX = 0;
    converter_.OffsetY = 0;
    Write();
}

void AnimationRun::Write() {
    if (cellColours_)
        converter_.ConvertFrame([this](std::span<const platform::ColourValue> colours, int width,
                                       int height, tessaro::C64Index* indices) {
            cellColours_->Quantise(colours, width, height, indices);
        });
    else
        converter_.ConvertFrame();
    try {
        converter_.WriteFrame();
    } catch (const platform::IoError& error) {
        try {
            converter_.AnimFile.Close();
        } catch (const platform::IoError&) {
        }
        throw JobError(out_, IoCause(error), KeptNote());
    }
    ++frames_;
}

void AnimationRun::Finish() {
    if (!opened_) Create();
    try {
        converter_.AnimFile.Close();
    } catch (const platform::IoError& error) {
        throw JobError(out_, IoCause(error), KeptNote());
    }
}

std::string AnimationRun::KeptNote() const {
    if (!opened_) return {};
    struct stat status {};
    const std::string size =
        ::stat(out_.c_str(), &status) == 0 ? std::to_string(status.st_size) + " bytes" : "";
    return out_ + " keeps the " + Counted(frames_, "frame") + " written before the error" +
           (size.empty() ? "" : " (" + size + ")");
}

}  // namespace pipeline
