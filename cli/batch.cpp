#include "cli/batch.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "cli/estimate.h"
#include "cli/progressline.h"
#include "cli/report.h"
#include "cli/stopsignal.h"
#include "converter/frameformat.h"
#include "pipeline/clipframes.h"
#include "pipeline/joberror.h"

namespace c64anim {

namespace {

// How often the progress line is redrawn while no conversion ends.
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);

// Frames in an animation file as far as it is written.
std::int64_t FramesIn(const std::string& out) {
    struct stat status {};
    return ::stat(out.c_str(), &status) == 0 ? status.st_size / tessaro::kFrameSize : 0;
}

// The frames each clip's conversion makes, looked up on a thread of their own
// while the batch runs, in the order the clips start; only for a progress
// line, which alone needs them.
class ClipCounts {
  public:
    ClipCounts(const std::vector<BatchClip>& clips, const pipeline::FrameRange& range, bool wanted)
        : counts_(clips.size()) {
        if (!wanted) return;
        const StopSignalsBlocked blocked;
        thread_ = std::thread([this, &clips, range] { Find(clips, range); });
    }
    ~ClipCounts() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ClipCounts(const ClipCounts&) = delete;
    ClipCounts& operator=(const ClipCounts&) = delete;

    // Unknown while the clip has not been looked at, and for a clip whose
    // container states no count (its pictures run to its end).
    std::optional<std::int64_t> Count(std::size_t clip) {
        const std::lock_guard lock(mutex_);
        return counts_[clip];
    }

  private:
    void Find(const std::vector<BatchClip>& clips, const pipeline::FrameRange& range) {
        for (std::size_t i = 0; i < clips.size() && !stop_; ++i) {
            std::optional<std::int64_t> count;
            try {
                pipeline::ClipFrames frames(clips[i].clip, 1);
                count = pipeline::Resolve(range, frames).Count(frames);
            } catch (const pipeline::JobError&) {
                count = 0;  // its conversion fails before its first frame
            }
            const std::lock_guard lock(mutex_);
            counts_[i] = count;
        }
    }

    std::mutex mutex_;
    std::vector<std::optional<std::int64_t>> counts_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Batch {
  public:
    Batch(const std::vector<BatchClip>& clips, const ClipConversion& convert,
          const pipeline::FrameRange& range, int parallel, const Context& context)
        : clips_(clips),
          convert_(convert),
          parallel_(std::size_t(parallel)),
          progress_(context.quiet),
          counts_(clips, range, progress_.Enabled()),
          written_(clips.size()) {}
    // Stops what still runs (only after the batch failed) and waits for it.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    int Run();

  private:
    // What a conversion handed over as it ended.
    struct Ended {
        std::size_t clip = 0;
        ClipEnd end = ClipEnd::kFailed;
        std::vector<std::string> lines;  // its messages
    };

    // Runs and follows the conversions until every clip has ended or a stop
    // signal has ended those under way.
    void Follow();
    // Starts clips while fewer than `parallel_` run.
    void StartClips();
    // The conversion of clip `clip`, on its thread: its messages taken, and
    // whatever it throws a failure of the clip alone.
    void Convert(std::size_t clip);
    // Waits up to kRedrawInterval for conversions to end, and counts those
    // that did.
    void TakeEnded();
    // Prints what the conversion said, waits for its thread and counts it.
    void Count(Ended& ended);
    // Stops every conversion under way and counts each as it ends.
    void EndClips();
    void ShowProgress();
    // "2 of 5 clips converted, 2 stopped, 1 not started".
    std::string Tally() const;

    const std::vector<BatchClip>& clips_;
    const ClipConversion& convert_;
    std::size_t parallel_;
    ProgressLine progress_;
    ClipCounts counts_;
    std::map<std::size_t, std::thread> running_;  // the conversions under way, by clip
    std::atomic<bool> ending_{false};             // they are being stopped
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Ended> ended_;  // handed over, not yet counted; under mutex_
    std::size_t next_ = 0;      // the clip to start next
    std::size_t converted_ = 0;
    std::size_t stopped_ = 0;
    std::size_t failed_ = 0;
    std::vector<std::int64_t> written_;  // frames of each clip that ended
    int stopSeen_ = 0;                   // the stop signal, once the batch has seen it
    RateMeter rate_;                     // frames a second of the batch
    RateMeter clipRate_;                 // frames a second of one clip
    double clipSeconds_ = 0;             // seconds that clips ran, summed
    double lastShown_ = 0;
};

Batch::~Batch() {
    ending_ = true;
    for (auto& [clip, thread] : running_)
        if (thread.joinable()) thread.join();
}

int Batch::Run() {
    try {
        Follow();
    } catch (const std::exception& error) {
        progress_.Clear();
        std::fprintf(stderr,
                     "c64anim: the batch cannot go on (%s), so its conversions are stopped\n",
                     error.what());
        EndClips();
        std::fprintf(stderr, "c64anim: %s\n", Tally().c_str());
        return kExitFailure;
    }
    progress_.Clear();
    if (stopSeen_ != 0) {
        std::fprintf(stderr, "c64anim: batch stopped: %s\n", Tally().c_str());
        EndBySignal(stopSeen_);
    }
    if (failed_ > 0) {
        std::fprintf(stderr, "c64anim: %zu of %zu clips failed\n", failed_, clips_.size());
        return kExitFailure;
    }
    return kExitSuccess;
}

void Batch::Follow() {
    while (next_ < clips_.size() || !running_.empty()) {
        // The conversions see the signal themselves; none starts after it.
        if (stopSeen_ == 0) stopSeen_ = StopSignal();
        if (stopSeen_ == 0) StartClips();
        if (running_.empty()) break;
        TakeEnded();
        ShowProgress();
    }
}

void Batch::StartClips() {
    while (next_ < clips_.size() && running_.size() < parallel_) {
        const std::size_t clip = next_++;
        std::thread& thread = running_[clip];
        try {
            // The stop signals go to this thread, which looks for them.
            const StopSignalsBlocked blocked;
            thread = std::thread([this, clip] { Convert(clip); });
        } catch (const std::system_error& error) {
            running_.erase(clip);
            progress_.Clear();
            ReportError(clips_[clip].clip, "cannot start a conversion " +
                                               pipeline::SystemReason(error.code().value()));
            ++failed_;
        }
    }
}

void Batch::Convert(std::size_t clip) {
    Ended ended{clip, ClipEnd::kFailed, {}};
    {
        MessageLines lines;
        try {
            ended.end = convert_(clips_[clip], [this] { return StopSignal() != 0 || ending_; });
        } catch (const std::bad_alloc&) {
            ReportError(clips_[clip].clip, "not enough memory to convert it");
        } catch (const std::exception& error) {
            ReportError(clips_[clip].clip, error.what());
        }
        ended.lines = lines.Take();
    }
    const std::lock_guard lock(mutex_);
    ended_.push_back(std::move(ended));
    changed_.notify_one();
}

void Batch::TakeEnded() {
    std::vector<Ended> ended;
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kRedrawInterval, [this] { return !ended_.empty(); });
        ended.swap(ended_);
    }
    for (Ended& one : ended) Count(one);
}

void Batch::Count(Ended& ended) {
    const auto it = running_.find(ended.clip);
    it->second.join();
    running_.erase(it);
    if (!ended.lines.empty()) progress_.Clear();
    for (const std::string& line : ended.lines) Say(line);
    written_[ended.clip] = FramesIn(clips_[ended.clip].out);
    switch (ended.end) {
        case ClipEnd::kConverted:
            ++converted_;
            break;
        case ClipEnd::kStopped:
            ++stopped_;
            break;
        case ClipEnd::kFailed:
            ++failed_;
            break;
    }
}

void Batch::EndClips() {
    ending_ = true;
    while (!running_.empty()) TakeEnded();
}

void Batch::ShowProgress() {
    if (!progress_.Enabled()) return;
    const double seconds = progress_.Elapsed();
    clipSeconds_ += (seconds - lastShown_) * double(running_.size());
    lastShown_ = seconds;
    // Frames made, and frames still to make where every clip's count is known.
    std::int64_t frames = 0;
    std::vector<std::int64_t> runningLeft;
    std::vector<std::int64_t> waiting;
    bool counted = stopSeen_ == 0;
    std::vector<bool> underWay(clips_.size());
    for (const auto& [clip, thread] : running_) {
        underWay[clip] = true;
        const std::int64_t done = FramesIn(clips_[clip].out);
        frames += done;
        const std::optional<std::int64_t> count = counts_.Count(clip);
        counted = counted && count;
        if (count) runningLeft.push_back(std::max<std::int64_t>(*count - done, 0));
    }
    for (std::size_t i = 0; i < next_; ++i)
        if (!underWay[i]) frames += written_[i];
    for (std::size_t i = next_; i < clips_.size() && counted; ++i) {
        const std::optional<std::int64_t> count = counts_.Count(i);
        counted = counted && count;
        if (count) waiting.push_back(*count);
    }
    rate_.Add(seconds, frames);
    clipRate_.Add(clipSeconds_, frames);

    const std::size_t done = converted_ + stopped_ + failed_;
    std::string text = std::to_string(done) + "/" + std::to_string(clips_.size()) + " clips, " +
                       std::to_string(running_.size()) + " running, " + std::to_string(frames) +
                       " frames";
    if (const std::optional<double> rate = rate_.Rate())
        text += ", " + std::to_string(std::llround(*rate)) + " frames/s";
    const std::optional<double> clipRate = clipRate_.Rate();
    if (counted && clipRate)
        text += ", about " +
                Duration(BatchSecondsLeft(runningLeft, waiting, int(parallel_), *clipRate)) +
                " left";
    progress_.Show(text);
}

std::string Batch::Tally() const {
    std::string text =
        std::to_string(converted_) + " of " + std::to_string(clips_.size()) + " clips converted";
    const auto part = [&text](std::size_t count, const char* what) {
        if (count > 0) text += ", " + std::to_string(count) + " " + what;
    };
    part(stopped_, "stopped");
    part(failed_, "failed");
    part(clips_.size() - next_, "not started");
    return text;
}

}  // namespace

int RunBatch(const std::vector<BatchClip>& clips, const ClipConversion& convert,
             const pipeline::FrameRange& range, int parallel, const Context& context) {
    return Batch(clips, convert, range, parallel, context).Run();
}

}  // namespace c64anim
