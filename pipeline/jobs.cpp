#include "pipeline/jobs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <thread>

#include "converter/converter.h"
#include "extractor/bmpwriter.h"
#include "extractor/framefilewriter.h"
#include "extractor/messages.h"
#include "io/file.h"
#include "io/filelist.h"
#include "pipeline/clipframes.h"
#include "pipeline/clipwindows.h"
#include "pipeline/joberror.h"

namespace pipeline {

namespace {

// A clip's decoder takes this many threads. Each frame thread of a codec that
// decodes several pictures at once holds pictures of its own (H.264 at
// 640 x 480: about 2 MB a thread), and left to itself libavcodec starts one
// per core and one more, up to 16: a clip then peaks at 71 MB, with 8 at
// 54 MB, and decodes hardly slower.
constexpr int kDecoderThreads = 8;

// Threads that read the windows of a clip whose frames decode alone: as many
// as a decoder takes, and no more than there are cores.
int WindowThreads() {
    return static_cast<int>(
        std::min<unsigned>(kDecoderThreads, std::max(1u, std::thread::hardware_concurrency())));
}

// The converter's file list shows this mask when it starts.
constexpr const char* kBmpMask = "*.bmp";

// Whether the job goes on after `done` frames.
bool Report(const Progress& progress, std::int64_t done, std::optional<std::int64_t> total) {
    return !progress || progress(done, total);
}

// What stays of an extraction that ended at frame `failed`.
std::string ExtractKept(const std::string& prefix, const ResolvedRange& range, std::int32_t failed,
                        bool partial) {
    std::string kept;
    const std::int64_t written = std::int64_t{failed} - range.first;
    if (written == 1)
        kept =
            "the frame file before it stays (" + kelvado::FrameFileName(prefix, range.first) + ")";
    else if (written > 1)
        kept = "the " + std::to_string(written) + " frame files before it stay (" +
               kelvado::FrameFileName(prefix, range.first) + " to " +
               kelvado::FrameFileName(prefix, failed - 1) + ")";
    if (partial) {
        if (!kept.empty()) kept += "; ";
        kept += kelvado::FrameFileName(prefix, failed) + " stays partly written";
    }
    return kept;
}

// "Cannot save BMP file (it is the clip itself)".
std::string CannotSaveOverClip() {
    return std::string(kelvado::kCannotSaveBmp) + " (it is the clip itself)";
}

// Why a frame file could not be created, the open having failed with
// `error`: what the name stands for when that is no regular file.
std::string CannotCreateReason(const std::string& file, int error) {
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return FileKindReason(status);
    return SystemReason(error);
}

}  // namespace

void ConvertClip(const std::string& clip, const FrameRange& range, ScrollPositions positions,
                 const std::string& out, const Progress& progress, const PictureOptions& picture) {
    auto frames = std::make_unique<ClipFrames>(clip, kDecoderThreads);
    const ResolvedRange resolved = Resolve(range, *frames);
    const std::optional<std::int64_t> total = resolved.Count(*frames);
    AnimationRun run(out, positions, picture);
    // The first frame's size sets the offsets.
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!frames->ReadSize(resolved.first, &width, &height))
        EndReached(resolved, *frames, resolved.first, {});
    run.SetOffsetsFrom(width, height);
    const std::unique_ptr<ClipWindows> windows =
        picture.framing == colour::Framing::kWindow
            ? std::make_unique<ClipWindows>(std::move(frames), resolved.first, resolved,
                                            run.OffsetX(), run.OffsetY(), WindowThreads())
            : std::make_unique<ClipWindows>(std::move(frames), resolved.first, resolved,
                                            picture.framing, picture.pad, WindowThreads());
    FrameWindow window;
    for (std::int64_t i = resolved.first; resolved.Includes(i); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        try {
            if (!windows->Read(index, window) &&
                !EndReached(resolved, windows->Frames(), index, run.KeptNote()))
                break;
        } catch (const JobError& error) {
            throw JobError(error.File(), error.Cause(),
                           error.Kept().empty() ? run.KeptNote() : error.Kept());
        }
        run.AddWindow(window);
        if (!Report(progress, i - resolved.first + 1, total)) break;
    }
    run.Finish();
}

void ConvertBmpFiles(const std::vector<std::string>& files, ScrollPositions positions,
                     const std::string& out, const Progress& progress,
                     const PictureOptions& picture) {
    AnimationRun run(out, positions, picture);
    const auto total = static_cast<std::int64_t>(files.size());
    if (picture.framing != colour::Framing::kWindow) {
        // Each file whole, scaled onto the cells.
        colour::GridScaler scaler(picture.framing, picture.pad);
        platform::Bitmap bitmap;
        std::vector<platform::ColourValue> pixels;
        FrameWindow window;
        for (std::int64_t i = 0; i < total; ++i) {
            const std::string& file = files[static_cast<std::size_t>(i)];
            try {
                bitmap.LoadFromFile(file);
            } catch (const platform::BitmapError& error) {
                throw JobError(file, error.what(), run.KeptNote());
            }
            const int width = bitmap.Width();
            const int height = bitmap.Height();
            pixels.resize(std::size_t(width) * std::size_t(height));
            for (int y = 0; y < height; ++y)
                bitmap.ReadRow(
                    0, y,
                    std::span(&pixels[std::size_t(y) * std::size_t(width)], std::size_t(width)));
            scaler.Scale(pixels, width, height, window.colours);
            window.width = tessaro::kGridColumns;
            window.height = tessaro::kGridRows;
            run.AddWindow(window);
            Report(progress, i + 1, total);
        }
        run.Finish();
        return;
    }
    tessaro::Converter& converter = run.Core();
    for (std::int64_t i = 0; i < total; ++i) {
        const std::string& file = files[static_cast<std::size_t>(i)];
        try {
            // The first file is the one clicked, loaded whole as the preview
            // loads it; the run's loads read only the rows the frame uses, as
            // the converter's run does.
            if (i == 0) {
                converter.SourceBitmap.LoadFromFile(file);
            } else {
                // Nothing looks at the previous image again (a load that fails
                // ends the run): its memory goes before the next file's comes.
                converter.SourceBitmap.SetSize(0, 0);
                converter.SourceBitmap.LoadRowsFromFile(file, tessaro::WindowRowsOf(converter));
            }
        } catch (const platform::BitmapError& error) {
            // The message names the file before its cause, so the converter's
            // "Cannot open file <file>" gives the reason instead.
            const std::optional<std::string> reason = UnreadableReason(file);
            throw JobError(file, reason ? "Cannot open file " + *reason : error.what(),
                           run.KeptNote());
        }
        run.Add();
        if (!Report(progress, i + 1, total)) break;
    }
    run.Finish();
}

void ExtractClip(const std::string& clip, const FrameRange& range, const std::string& prefix,
                 const Progress& progress) {
    ClipFrames frames(clip, kDecoderThreads);
    const ResolvedRange resolved = Resolve(range, frames);
    const std::optional<std::int64_t> total = resolved.Count(frames);
    // Nothing is written when a frame file of the range is the clip itself.
    if (const auto frame = kelvado::FrameFileOfClip(
            prefix, clip, resolved.first,
            static_cast<std::int32_t>(resolved.last.value_or(kLastFrameNumber))))
        throw JobError(kelvado::FrameFileName(prefix, *frame), CannotSaveOverClip());
    kelvado::FrameFileWriter writer(prefix, kelvado::FrameFileWriters(), clip);
    // The writer's failure, in the words of the frame file it is about.
    const auto written = [&](const auto& write) {
        try {
            if (write()) return;
        } catch (const platform::FileException& error) {
            const std::int32_t failed = writer.Failure().frame;
            throw JobError(kelvado::FrameFileName(prefix, failed), error.what(),
                           ExtractKept(prefix, resolved, failed, true));
        }
        const kelvado::FrameFileFailure& failure = writer.Failure();
        const std::string file = kelvado::FrameFileName(prefix, failure.frame);
        throw JobError(file,
                       failure.isClip ? CannotSaveOverClip()
                                      : std::string(kelvado::kCannotSaveBmp) + " " +
                                            CannotCreateReason(file, failure.osError),
                       ExtractKept(prefix, resolved, failure.frame, false));
    };
    const auto finish = [&] { written([&] { return writer.Finish(); }); };
    platform::PackedFrame frame;
    for (std::int64_t i = resolved.first; resolved.Includes(i); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        bool read = false;
        try {
            read = frames.TakeFrame(index, frame);
        } catch (const JobError& error) {
            // The frames before it are written first: a failure among them is
            // the run's.
            finish();
            throw JobError(error.File(), error.Cause(),
                           ExtractKept(prefix, resolved, index, false));
        }
        if (!read) {
            finish();
            if (!EndReached(resolved, frames, index, ExtractKept(prefix, resolved, index, false)))
                break;
        }
        written([&] { return writer.Write(index, frame); });
        if (!Report(progress, i - resolved.first + 1, total)) break;
    }
    finish();
}

std::vector<std::string> BmpFilesOf(const std::string& folder) {
    std::vector<std::string> files = platform::ListFiles(folder, kBmpMask);
    // The converter joins folder and name with one separator, even after one.
    for (std::string& file : files) file = folder + '/' + file;
    return files;
}

}  // namespace pipeline
