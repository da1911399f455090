// c64anim export IN.ani -o OUT.gif|OUT.mp4|OUT.webm|OUT.png|OUT.prg|OUT.crt
//   [--scale K] [--fps F] [--from N] [--to M]: the animation as the C64 screen
// shows it, as a GIF, a video or PNG images, or as a program for the C64
// itself, by the player's own exporter.
#include <cstdint>
#include <optional>
#include <string>

#include "animation/exporter.h"
#include "cli/frameoptions.h"
#include "cli/progressline.h"
#include "cli/report.h"
#include "cli/subcommand.h"

namespace c64anim {

namespace {

struct ExportOptions {
    std::string animation;
    std::string out;
    pipeline::FrameRange range;
    animation::ExportSettings settings;
};

// "file: cause", or the cause alone for a setting that names no file.
std::string Described(const animation::AnimationError& error) {
    return error.File().empty() ? error.Cause() : error.File() + ": " + error.Cause();
}

// What the output of an export of `count` frames from `first` holds.
std::string Held(const std::string& out, std::int64_t first, std::int64_t count) {
    if (animation::ExportKindOf(out) != animation::ExportKind::kPngSeries)
        return out + " holds " + FramesText(first, count);
    return FilesHold(animation::SeriesFileName(out, first),
                     animation::SeriesFileName(out, first + count - 1), first, count);
}

int RunExport(const ExportOptions& options, const Context& context) {
    if (const int status = CheckFrameRange(options.range); status != kExitSuccess) return status;
    animation::ExportSettings settings = options.settings;
    settings.first = options.range.from;
    settings.last = options.range.to;
    // A name the export cannot take is a usage error, said by the export.
    if (animation::ExportKindOf(options.out) && ReportMissingFolder(options.out))
        return kExitFailure;
    ProgressLine progress(context.quiet);
    animation::ExportResult result;
    try {
        const animation::AniFile file(options.animation);
        result = animation::Export(file, options.out, settings, progress.JobProgress());
    } catch (const animation::AnimationError& error) {
        progress.Clear();
        // A name or a range the export cannot take is the arguments' fault.
        if (error.GetKind() == animation::AnimationError::Kind::kSettings)
            return UsageError(Described(error));
        ReportError(error.File(), error.Cause(), error.Kept());
        return kExitFailure;
    }
    if (StopSignal() != 0) {
        // The export ended its file properly: a video's container is closed.
        progress.Clear();
        ReportStopped("export", Held(options.out, settings.first.value_or(0), result.frames));
    }
    return kExitSuccess;
}

void AddExport(CLI::App& program, Context& context) {
    auto options = std::make_shared<ExportOptions>();
    CLI::App* command = program.add_subcommand(
        "export",
        "Export an animation as the C64 screen shows it: a GIF of the 16 colours that loops, "
        "H.264 in MP4, VP9 in WebM, PNG images, or a C64 program or cartridge that plays it");
    command->add_option("ANIMATION", options->animation, "The animation file (.ani)")->required();
    command
        ->add_option("-o,--output", options->out,
                     "The output, by its ending: .gif, .mp4, .webm, or .png for one frame; a "
                     "name with %04d and .png writes one PNG file a frame, numbered by the frame; "
                     ".prg a C64 program, .crt an EasyFlash cartridge image")
        ->required();
    command
        ->add_option("--scale", options->settings.scale,
                     "Pixels per screen pixel: each 4 x 4 cell becomes 4K x 4K (default 1: "
                     "320 x 200)")
        ->check(WholeNumberIn(1, animation::kMaxExportScale));
    command
        ->add_option("--fps", options->settings.fps,
                     "Frames per second (default 25); a C64 program takes hundredths up to 50")
        ->check(NumberIn(animation::kMinExportFps, animation::kMaxExportFps));
    AddFrameRangeOptions(*command, options->range, "the last whole frame");
    command->callback([options, &context] {
        context.action = [options, &context] { return RunExport(*options, context); };
    });
}

const Registration kExport{"export", AddExport};

}  // namespace

}  // namespace c64anim
