// c64anim extract CLIP -o PREFIX [--from N] [--to M]: the frame files the
// frame extractor writes, same names and bytes.
#include <cstdint>
#include <string>

#include "cli/frameoptions.h"
#include "cli/progressline.h"
#include "cli/report.h"
#include "cli/subcommand.h"
#include "extractor/bmpwriter.h"
#include "pipeline/jobs.h"

namespace c64anim {

namespace {

struct ExtractOptions {
    std::string clip;
    std::string prefix;
    pipeline::FrameRange range;
};

int RunExtract(const ExtractOptions& options, const Context& context) {
    if (const int status = CheckFrameRange(options.range); status != kExitSuccess) return status;
    if (ReportMissingFolder(options.prefix)) return kExitFailure;
    ProgressLine progress(context.quiet);
    try {
        pipeline::ExtractClip(options.clip, options.range, options.prefix, progress.JobProgress());
    } catch (const pipeline::JobError& error) {
        progress.Clear();
        ReportError(error);
        return kExitFailure;
    }
    if (StopSignal() != 0) {
        // Each frame file is complete: the job stops between two.
        progress.Clear();
        const std::int32_t first = options.range.from.value_or(0);
        const std::int64_t count = progress.Done();
        ReportStopped("extraction",
                      FilesHold(kelvado::FrameFileName(options.prefix, first),
                                kelvado::FrameFileName(
                                    options.prefix, static_cast<std::int32_t>(first + count - 1)),
                                first, count));
    }
    return kExitSuccess;
}

void AddExtract(CLI::App& program, Context& context) {
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = program.add_subcommand(
        "extract", "Write frames of a clip as numbered BMP files, as kelvado does");
    command
        ->add_option("CLIP", options->clip,
                     "The clip: an AVI file, or any other video file FFmpeg reads")
        ->required();
    command
        ->add_option("-o,--output", options->prefix,
                     "Prefix of the frame files: frame n goes to PREFIX followed by n with at "
                     "least four digits and .bmp")
        ->required();
    AddFrameRangeOptions(*command, options->range);
    command->callback([options, &context] {
        context.action = [options, &context] { return RunExtract(*options, context); };
    });
}

const Registration kExtract{"extract", AddExtract};

}  // namespace

}  // namespace c64anim
