// c64anim extract CLIP -o PREFIX [--from N] [--to M]: the frame files the
// frame extractor writes, same names and bytes.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "cli/progressline.h"
#include "cli/report.h"
#include "cli/subcommand.h"
#include "pipeline/jobs.h"

namespace c64anim {

namespace {

struct ExtractOptions {
    std::string clip;
    std::string prefix;
    std::optional<std::int32_t> from;
    std::optional<std::int32_t> to;
};

int RunExtract(const ExtractOptions& options, const Context& context) {
    if (options.from && options.to && *options.from > *options.to)
        return UsageError("--from " + std::to_string(*options.from) + " is after --to " +
                          std::to_string(*options.to));
    ProgressLine progress(context.quiet);
    try {
        pipeline::ExtractClip(
            options.clip, {options.from, options.to}, options.prefix,
            [&](std::int64_t done, std::int64_t total) { progress.Update(done, total); });
    } catch (const pipeline::JobError& error) {
        progress.Clear();
        ReportError(error);
        return kExitFailure;
    }
    return kExitSuccess;
}

void AddExtract(CLI::App& program, Context& context) {
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = program.add_subcommand(
        "extract", "Write frames of a clip as numbered BMP files, as kelvado does");
    command->add_option("CLIP", options->clip, "The clip (AVI)")->required();
    command
        ->add_option("-o,--output", options->prefix,
                     "Prefix of the frame files: frame n goes to PREFIX followed by n with at "
                     "least four digits and .bmp")
        ->required();
    const auto frames = CLI::Range(0, std::numeric_limits<std::int32_t>::max());
    command->add_option("--from", options->from, "First frame, counted from 0 (default 0)")
        ->check(frames);
    command->add_option("--to", options->to, "Last frame (default: the clip's last)")
        ->check(frames);
    command->callback([options, &context] {
        context.action = [options, &context] { return RunExtract(*options, context); };
    });
}

const Registration kExtract{"extract", AddExtract};

}  // namespace

}  // namespace c64anim
