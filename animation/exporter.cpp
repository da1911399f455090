#include "animation/exporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "animation/c64program.h"
#include "animation/framerenderer.h"
#include "io/file.h"
#include "io/filelist.h"
#include "media/videoencoder.h"

namespace animation {

namespace {

using Kind = AnimationError::Kind;

// Where a PNG series pattern puts the number: "%d" or "%0Nd".
struct NumberField {
    std::size_t at = 0;      // position of the '%'
    std::size_t length = 0;  // characters of the field
    int digits = 0;          // at least this many, zero-padded
};

std::optional<NumberField> FindNumberField(const std::string& pattern) {
    for (std::size_t at = pattern.find('%'); at != std::string::npos;
         at = pattern.find('%', at + 1)) {
        if (at + 1 < pattern.size() && pattern[at + 1] == 'd') return NumberField{at, 2, 0};
        if (at + 3 < pattern.size() && pattern[at + 1] == '0' && pattern[at + 2] >= '1' &&
            pattern[at + 2] <= '9' && pattern[at + 3] == 'd')
            return NumberField{at, 4, pattern[at + 2] - '0'};
    }
    return std::nullopt;
}

std::string FrameRange(std::int64_t first, std::int64_t last) {
    return "frames " + std::to_string(first) + " to " + std::to_string(last);
}

// What stays of an export that failed after `written` frames; `started`: the
// output file exists.
std::string Kept(const ExportPlan& plan, const std::string& path, bool started,
                 std::int64_t written) {
    if (plan.kind == ExportKind::kPngSeries) {
        if (written == 0) return {};
        const std::string first = SeriesFileName(path, plan.first);
        if (written == 1) return first + " is complete";
        return first + " to " + SeriesFileName(path, plan.first + written - 1) + " are complete";
    }
    if (!started || plan.kind == ExportKind::kPng) return {};
    return path + " is left as written, with " + std::to_string(written) +
           (written == 1 ? " frame" : " frames") + " and no end: players may not open it";
}

bool IsC64(ExportKind kind) {
    return kind == ExportKind::kPrg || kind == ExportKind::kCrt;
}

// "12.5", "25": a speed as the user would type it.
std::string FpsText(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", fps);
    return text;
}

// Throws unless `fps` is a speed the export of `kind` can keep.
void CheckFps(ExportKind kind, double fps) {
    const double hundredths = fps * 100;
    if (IsC64(kind)) {
        if (fps > kMaxC64Fps) {
            throw AnimationError(Kind::kSettings, {},
                                 "A PAL C64 shows 50 fields a second, so at most 50 frames a "
                                 "second, not " +
                                     FpsText(fps));
        }
        if (!(fps >= kMinExportFps) || std::abs(hundredths - std::round(hundredths)) > 1e-6) {
            throw AnimationError(
                Kind::kSettings, {},
                "The speed of a C64 program must be from " + std::to_string(kMinExportFps) +
                    " to 50 frames per second in hundredths (12.5, 29.97), not " + FpsText(fps));
        }
        return;
    }
    if (!(fps >= kMinExportFps && fps <= kMaxExportFps) || fps != std::round(fps)) {
        throw AnimationError(Kind::kSettings, {},
                             "The speed must be a whole number of frames per second from " +
                                 std::to_string(kMinExportFps) + " to " +
                                 std::to_string(kMaxExportFps) + ", not " + FpsText(fps));
    }
}

platform::VideoFormat VideoFormatOf(ExportKind kind) {
    switch (kind) {
        case ExportKind::kGif:
            return platform::VideoFormat::kGif;
        case ExportKind::kMp4:
            return platform::VideoFormat::kMp4;
        default:
            return platform::VideoFormat::kWebm;
    }
}

// The C64 program of frames plan.first to plan.last, made whole, then written.
ExportResult ExportC64(const AniFile& animation, const std::string& path, const ExportPlan& plan,
                       double fps, const ExportProgress& progress) {
    std::vector<std::uint8_t> file;
    try {
        file = BuildC64File(
            plan.kind == ExportKind::kPrg ? C64Medium::kProgram : C64Medium::kCartridge,
            plan.Frames(), fps,
            [&](std::int64_t index, FrameBytes& frame) {
                animation.ReadFrame(plan.first + index, frame);
            },
            [&](std::int64_t done) {
                if (progress) progress(done, plan.Frames());
            });
    } catch (const AnimationError& error) {
        if (!error.File().empty()) throw;
        throw AnimationError(error.GetKind(), path, error.Cause());
    }
    WriteWholeFile(path, file);
    ExportResult result;
    result.frames = plan.Frames();
    return result;
}

}  // namespace

std::optional<ExportKind> ExportKindOf(const std::string& path) {
    if (platform::EndsWithNoCase(path, ".gif")) return ExportKind::kGif;
    if (platform::EndsWithNoCase(path, ".mp4")) return ExportKind::kMp4;
    if (platform::EndsWithNoCase(path, ".webm")) return ExportKind::kWebm;
    if (platform::EndsWithNoCase(path, ".prg")) return ExportKind::kPrg;
    if (platform::EndsWithNoCase(path, ".crt")) return ExportKind::kCrt;
    if (platform::EndsWithNoCase(path, ".png"))
        return FindNumberField(path) ? ExportKind::kPngSeries : ExportKind::kPng;
    return std::nullopt;
}

std::string SeriesFileName(const std::string& pattern, std::int64_t number) {
    const std::optional<NumberField> field = FindNumberField(pattern);
    if (!field) return pattern;
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < field->digits)
        digits.insert(0, static_cast<std::size_t>(field->digits) - digits.size(), '0');
    return pattern.substr(0, field->at) + digits + pattern.substr(field->at + field->length);
}

ExportPlan PlanExport(const AniFile& animation, const std::string& path,
                      const ExportSettings& settings) {
    const std::optional<ExportKind> kind = ExportKindOf(path);
    if (!kind) {
        throw AnimationError(
            Kind::kSettings, path,
            "Cannot export to this name: it must end in .gif, .mp4, .webm, .png, .prg or .crt");
    }
    if (settings.scale < 1 || settings.scale > kMaxExportScale) {
        throw AnimationError(Kind::kSettings, {},
                             "The scale must be a whole number from 1 to " +
                                 std::to_string(kMaxExportScale) + ", not " +
                                 std::to_string(settings.scale));
    }
    CheckFps(*kind, settings.fps);
    CheckHasFrames(animation);
    const std::int64_t count = animation.FrameCount();
    // A file cut short is shown by the player up to its last whole frame, but
    // not exported: the export would pass for the whole animation.
    if (animation.PartialBytes() > 0) {
        throw AnimationError(Kind::kInput, animation.Path(),
                             "Not whole frames: " + std::to_string(count) + " frames of " +
                                 std::to_string(tessaro::kFrameSize) + " bytes and " +
                                 std::to_string(animation.PartialBytes()) +
                                 " bytes more (the file is cut short, or no animation)");
    }
    ExportPlan plan;
    plan.kind = *kind;
    plan.first = settings.first.value_or(0);
    plan.last = settings.last.value_or(count - 1);
    if (plan.first > plan.last) {
        throw AnimationError(Kind::kSettings, {},
                             "No frames to export: the first frame, " + std::to_string(plan.first) +
                                 ", comes after the last, " + std::to_string(plan.last));
    }
    if (plan.first < 0 || plan.last >= count) {
        throw AnimationError(Kind::kInput, animation.Path(),
                             "Cannot export " + FrameRange(plan.first, plan.last) +
                                 ": the animation has " + FrameRange(0, count - 1));
    }
    if (plan.kind == ExportKind::kPng && plan.Frames() > 1) {
        throw AnimationError(Kind::kSettings, path,
                             "One picture, but " + FrameRange(plan.first, plan.last) +
                                 " are chosen: choose one frame, or put %04d in the name for one "
                                 "PNG file a frame");
    }
    const bool series = plan.kind == ExportKind::kPngSeries;
    for (std::int64_t n = plan.first; n <= (series ? plan.last : plan.first); ++n) {
        const std::string out = series ? SeriesFileName(path, n) : path;
        // The export would overwrite its own input.
        if (platform::SameFile(out, animation.Path()))
            throw AnimationError(Kind::kSettings, out,
                                 "The animation file itself: export to another name");
    }
    plan.width = kScreenWidth * settings.scale;
    plan.height = kScreenHeight * settings.scale;
    return plan;
}

ExportResult Export(const AniFile& animation, const std::string& path,
                    const ExportSettings& settings, const ExportProgress& progress) {
    const ExportPlan plan = PlanExport(animation, path, settings);
    if (IsC64(plan.kind)) return ExportC64(animation, path, plan, settings.fps, progress);
    const bool indexed = plan.kind == ExportKind::kGif;
    const std::size_t stride =
        static_cast<std::size_t>(plan.width) * (indexed ? 1 : static_cast<std::size_t>(kRgbBytes));
    std::vector<std::uint8_t> picture(stride * static_cast<std::size_t>(plan.height));
    FrameBytes frame;
    ExportResult result;
    bool started = false;  // the output file exists
    try {
        platform::VideoEncoderPtr video;
        if (plan.kind == ExportKind::kGif || plan.kind == ExportKind::kMp4 ||
            plan.kind == ExportKind::kWebm) {
            platform::VideoSettings videoSettings;
            videoSettings.format = VideoFormatOf(plan.kind);
            videoSettings.width = plan.width;
            videoSettings.height = plan.height;
            videoSettings.fps = static_cast<int>(settings.fps);
            for (int i = 0; i < static_cast<int>(tessaro::C64Palette.size()); ++i) {
                const auto rgb = PaletteRgb(static_cast<tessaro::C64Index>(i));
                videoSettings.palette.push_back(static_cast<std::uint32_t>(rgb[0]) << 16 |
                                                static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2]);
            }
            video = platform::OpenVideoEncoder(path, videoSettings);
            started = true;
        }
        for (std::int64_t n = plan.first; n <= plan.last; ++n) {
            animation.ReadFrame(n, frame);
            if (indexed) {
                RenderIndices(frame, settings.scale, picture.data(), stride);
            } else {
                RenderRgb(frame, settings.scale, picture.data(), stride);
            }
            if (video) {
                platform::EncodeFrame(*video, picture.data(), stride);
            } else {
                platform::WritePng(
                    plan.kind == ExportKind::kPngSeries ? SeriesFileName(path, n) : path,
                    plan.width, plan.height, picture.data(), stride);
            }
            ++result.frames;
            if (progress && !progress(result.frames, plan.Frames()) && n < plan.last) {
                result.stopped = true;
                break;
            }
        }
        if (video) platform::FinishVideo(*video);
    } catch (const platform::EncodeError& error) {
        throw AnimationError(Kind::kOutput, error.File(), error.Cause(),
                             Kept(plan, path, started || error.Created(), result.frames));
    } catch (const AnimationError& error) {
        throw AnimationError(error.GetKind(), error.File(), error.Cause(),
                             Kept(plan, path, started, result.frames));
    }
    return result;
}

}  // namespace animation
