// c64anim convert: clips or BMP files to animation files.
//   convert CLIP -o OUT.ani [--from N] [--to M] [--col P] [--row P]
//   convert CLIP... -o FOLDER [-j N] ...       one FOLDER/<clip name>.ani per clip
//   convert FILE.bmp... | FOLDER -o OUT.ani [--col P] [--row P]
//   and for each: [--window | --fit | --fill] [--pad COLOUR] [--colours luma|nearest]
//                 [--dither none|ordered|diffusion]

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/frameoptions.h"
#include "cli/pictureoptions.h"
#include "cli/progressline.h"
#include "cli/report.h"
#include "cli/stopsignal.h"
#include "cli/subcommand.h"
#include "io/file.h"
#include "io/filelist.h"
#include "pipeline/jobs.h"

namespace c64anim {

namespace {

namespace fs = std::filesystem;

constexpr const char* kAniExtension = ".ani";

struct ConvertOptions {
    std::vector<std::string> inputs;
    std::string out;
    pipeline::FrameRange range;
    int col = 0;
    int row = 0;
    int jobs = 0;  // 0: one per core
    PictureArguments picture;
};

// A name whose extension is ".bmp" in any case ("x/.bmp" is a hidden name
// without one).
bool IsBmpName(const std::string& path) {
    return platform::EndsWithNoCase(fs::path(path).extension().string(), ".bmp");
}

int Finish(ProgressLine& progress, const pipeline::JobError& error) {
    progress.Clear();
    ReportError(error);
    return kExitFailure;
}

// The end of a conversion into `out` that did not fail: after a stop signal,
// what the file holds.
int Converted(ProgressLine& progress, const std::string& out) {
    if (StopSignal() != 0) {
        progress.Clear();
        ReportStopped("conversion", out + " holds " + FramesText(0, progress.Done()));
    }
    return kExitSuccess;
}

int ConvertBmps(const ConvertOptions& options, const Context& context) {
    if (options.range.from || options.range.to)
        return UsageError("--from and --to apply to clips, not to BMP files");
    std::vector<std::string> files;
    for (const std::string& input : options.inputs) {
        if (platform::IsFolder(input)) {
            const std::vector<std::string> listed = pipeline::BmpFilesOf(input);
            if (listed.empty()) {
                ReportError(input, "no BMP files in this folder");
                return kExitFailure;
            }
            files.insert(files.end(), listed.begin(), listed.end());
        } else {
            files.push_back(input);
        }
    }
    for (const std::string& file : files)
        if (platform::SameFile(file, options.out))
            return UsageError("the output " + options.out + " is one of the inputs");
    if (ReportMissingFolder(options.out)) return kExitFailure;
    ProgressLine progress(context.quiet);
    try {
        pipeline::ConvertBmpFiles(files, {options.col, options.row}, options.out,
                                  progress.JobProgress(), options.picture.picture);
    } catch (const pipeline::JobError& error) {
        return Finish(progress, error);
    }
    return Converted(progress, options.out);
}

// Whether the clip may be converted into `out`: kExitSuccess, or says why not
// and returns the exit status.
int CheckClipOutput(const std::string& clip, const std::string& out) {
    if (platform::SameFile(clip, out))
        return UsageError("the output " + out + " is the clip itself");
    if (ReportMissingFolder(out)) return kExitFailure;
    return kExitSuccess;
}

// Converts the clip into `out`, stopped after a frame once `stop()` says so;
// says what went wrong, or after a stop what the file holds.
ClipEnd ConvertInto(const ConvertOptions& options, const std::string& clip, const std::string& out,
                    ProgressLine& progress, const std::function<bool()>& stop) {
    const auto goOn = [&progress, &stop](std::int64_t done, std::optional<std::int64_t> total) {
        progress.Update(done, total);
        return !stop();
    };
    try {
        pipeline::ConvertClip(clip, options.range, {options.col, options.row}, out, goOn,
                              options.picture.picture);
    } catch (const pipeline::JobError& error) {
        Finish(progress, error);
        return ClipEnd::kFailed;
    }
    if (!stop()) return ClipEnd::kConverted;
    progress.Clear();
    ReportHeld("conversion", out + " holds " + FramesText(0, progress.Done()));
    return ClipEnd::kStopped;
}

int ConvertOneClip(const ConvertOptions& options, const std::string& out, const Context& context) {
    const std::string& clip = options.inputs.front();
    if (const int status = CheckClipOutput(clip, out); status != kExitSuccess) return status;
    ProgressLine progress(context.quiet);
    switch (ConvertInto(options, clip, out, progress, [] { return StopSignal() != 0; })) {
        case ClipEnd::kConverted:
            return kExitSuccess;
        case ClipEnd::kFailed:
            return kExitFailure;
        case ClipEnd::kStopped:
            break;
    }
    EndBySignal(StopSignal());
}

int ConvertClips(const ConvertOptions& options, const Context& context) {
    const bool toFolder = platform::IsFolder(options.out);
    if (options.inputs.size() == 1 && !toFolder)
        return ConvertOneClip(options, options.out, context);
    if (!toFolder)
        return UsageError("-o " + options.out +
                          " must be an existing folder when several clips are converted");
    // One animation per clip, named after it; two clips of one name would
    // write the same file.
    std::vector<BatchClip> clips;
    std::map<std::string, std::string> byOut;
    for (const std::string& clip : options.inputs) {
        const std::string out =
            (fs::path(options.out) / fs::path(clip).stem()).string() + kAniExtension;
        const auto [it, added] = byOut.emplace(out, clip);
        if (!added)
            return UsageError(it->second + " and " + clip + " would both be converted into " + out);
        clips.push_back({clip, out});
    }
    if (clips.size() == 1) return ConvertOneClip(options, clips.front().out, context);
    // Each clip as if converted alone, on a thread of the batch; the batch
    // draws the progress line.
    const ClipConversion convert = [&options](const BatchClip& clip,
                                              const std::function<bool()>& stop) {
        if (CheckClipOutput(clip.clip, clip.out) != kExitSuccess) return ClipEnd::kFailed;
        ProgressLine progress(true);
        return ConvertInto(options, clip.clip, clip.out, progress, stop);
    };
    const int parallel =
        options.jobs > 0 ? options.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
    return RunBatch(clips, convert, options.range, parallel, context);
}

int RunConvert(ConvertOptions& options, const Context& context) {
    if (const int status = CheckFrameRange(options.range); status != kExitSuccess) return status;
    if (const int status = CheckPictureOptions(options.picture); status != kExitSuccess)
        return status;
    const auto bmp = [](const std::string& input) {
        return platform::IsFolder(input) || IsBmpName(input);
    };
    const std::size_t bmps = std::count_if(options.inputs.begin(), options.inputs.end(), bmp);
    if (bmps == options.inputs.size()) return ConvertBmps(options, context);
    if (bmps > 0) return UsageError("clips and BMP files cannot be converted in one call");
    return ConvertClips(options, context);
}

void AddConvert(CLI::App& program, Context& context) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* command = program.add_subcommand(
        "convert", "Convert a clip, several clips, or BMP files into animation files");
    command
        ->add_option("INPUT", options->inputs,
                     "A clip; several clips; or BMP files (*.bmp) and folders of them, in the "
                     "order given, a folder's files in the converter's list order")
        ->required();
    command
        ->add_option("-o,--output", options->out,
                     "The animation file; for several clips an existing folder, which gets "
                     "one <clip name>.ani per clip")
        ->required();
    AddFrameRangeOptions(*command, options->range);
    command
        ->add_option("--col", options->col,
                     "Position 0-100 of the converter's horizontal scroll bar (default 0)")
        ->check(WholeNumberIn(0, 100));
    command
        ->add_option("--row", options->row,
                     "Position 0-100 of the converter's vertical scroll bar (default 0)")
        ->check(WholeNumberIn(0, 100));
    command
        ->add_option("-j,--jobs", options->jobs,
                     "Clips converted at once (default: one per processor core)")
        ->check(WholeNumberIn(1, 1024));
    AddPictureOptions(*command, options->picture);
    command->callback([options, &context] {
        context.action = [options, &context] { return RunConvert(*options, context); };
    });
}

const Registration kConvert{"convert", AddConvert};

}  // namespace

}  // namespace c64anim
