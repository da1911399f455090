#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/estimate.h"
#include "cli/progressline.h"
#include "cli/report.h"
#include "cli/stopsignal.h"
#include "converter/framewriter.h"
#include "io/uniquefd.h"
#include "pipeline/clipframes.h"
#include "pipeline/joberror.h"

extern char** environ;

namespace c64anim {

namespace {

// This program, whatever name it was started by.
constexpr const char* kSelf = "/proc/self/exe";
// How often the progress line is redrawn while no child says anything.
constexpr int kPollMilliseconds = 200;

struct Child {
    pid_t pid = -1;
    platform::UniqueFd messages;  // the child's standard error
    std::string partial;          // a message line not yet ended
    std::size_t clip = 0;         // its place in the batch
};

// Starts "c64anim convert --output=OUT <shared> -q -- CLIP" with its standard error
// into a pipe. False, with errno set, when it cannot be started.
bool Start(const BatchClip& clip, const std::vector<std::string>& shared, Child& child) {
    // Names that begin with "-" stay names: the output joined to its option,
    // the clip after "--".
    std::vector<std::string> arguments = {"c64anim", "convert", "--output=" + clip.out};
    arguments.insert(arguments.end(), shared.begin(), shared.end());
    arguments.insert(arguments.end(), {"-q", "--", clip.clip});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
    platform::UniqueFd readEnd(pipe[0]);
    platform::UniqueFd writeEnd(pipe[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDERR_FILENO);
    const int failed = ::posix_spawn(&child.pid, kSelf, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        errno = failed;
        return false;
    }
    child.messages = std::move(readEnd);
    return true;
}

// Frames in an animation file as far as it is written.
std::int64_t FramesIn(const std::string& out) {
    struct stat status {};
    return ::stat(out.c_str(), &status) == 0 ? status.st_size / tessaro::kFrameSize : 0;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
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
    Batch(const std::vector<BatchClip>& clips, const std::vector<std::string>& shared,
          const pipeline::FrameRange& range, int parallel, const Context& context)
        : clips_(clips),
          shared_(shared),
          parallel_(std::size_t(parallel)),
          progress_(context.quiet),
          counts_(clips, range, progress_.Enabled()),
          written_(clips.size()) {}

    int Run();

  private:
    // Starts clips while fewer than `parallel_` run.
    void StartClips();
    // Waits up to kPollMilliseconds for what the children say, relays it and
    // reaps those that ended. False, with errno set, when the wait fails.
    bool Follow();
    // Reads what the child said; true at the end of it: the child is ending.
    bool Read(Child& child);
    // Whole lines of the child's messages (with `flush` the rest too), printed
    // on a clean line.
    void Relay(Child& child, bool flush);
    // Waits for the child's end and counts it.
    void Reap(Child& child);
    // Sends `signal` to every child under way.
    void Signal(int signal);
    // Stops every child and waits for what it says and for its end.
    void EndChildren();
    void ShowProgress();
    // "2 of 5 clips converted, 2 stopped, 1 not started".
    std::string Tally() const;

    const std::vector<BatchClip>& clips_;
    const std::vector<std::string>& shared_;
    std::size_t parallel_;
    ProgressLine progress_;
    ClipCounts counts_;
    std::list<Child> running_;
    std::size_t next_ = 0;  // the clip to start next
    std::size_t converted_ = 0;
    std::size_t stopped_ = 0;
    std::size_t failed_ = 0;
    std::vector<std::int64_t> written_;  // frames of each clip that ended
    int passedOn_ = 0;                   // the stop signal the children were sent
    bool ending_ = false;                // the children are being stopped
    RateMeter rate_;                     // frames a second of the batch
    RateMeter clipRate_;                 // frames a second of one clip
    double clipSeconds_ = 0;             // seconds that clips ran, summed
    double lastShown_ = 0;
};

int Batch::Run() {
    while (next_ < clips_.size() || !running_.empty()) {
        if (StopSignal() != 0 && passedOn_ == 0) {
            passedOn_ = StopSignal();
            Signal(passedOn_);
        }
        if (passedOn_ == 0) StartClips();
        if (running_.empty()) break;
        if (!Follow()) {
            const int error = errno;
            progress_.Clear();
            std::fprintf(stderr,
                         "c64anim: cannot wait for the conversions %s, so they are stopped\n",
                         pipeline::SystemReason(error).c_str());
            EndChildren();
            std::fprintf(stderr, "c64anim: %s\n", Tally().c_str());
            return kExitFailure;
        }
        ShowProgress();
    }
    progress_.Clear();
    if (passedOn_ != 0) {
        std::fprintf(stderr, "c64anim: batch stopped: %s\n", Tally().c_str());
        EndBySignal(passedOn_);
    }
    if (failed_ > 0) {
        std::fprintf(stderr, "c64anim: %zu of %zu clips failed\n", failed_, clips_.size());
        return kExitFailure;
    }
    return kExitSuccess;
}

void Batch::StartClips() {
    while (next_ < clips_.size() && running_.size() < parallel_) {
        Child child;
        child.clip = next_++;
        if (!Start(clips_[child.clip], shared_, child)) {
            progress_.Clear();
            ReportError(clips_[child.clip].clip,
                        "cannot start a conversion " + pipeline::SystemReason(errno));
            ++failed_;
            continue;
        }
        running_.push_back(std::move(child));
    }
}

bool Batch::Follow() {
    std::vector<pollfd> fds;
    for (const Child& child : running_) fds.push_back({child.messages.Get(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), kPollMilliseconds) < 0) return errno == EINTR;
    std::size_t k = 0;
    for (auto it = running_.begin(); it != running_.end(); ++k) {
        if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && Read(*it)) {
            Reap(*it);
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

bool Batch::Read(Child& child) {
    char buffer[4096];
    const ssize_t got = ::read(child.messages.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return false;
    if (got <= 0) return true;
    child.partial.append(buffer, std::size_t(got));
    Relay(child, false);
    return false;
}

void Batch::Relay(Child& child, bool flush) {
    std::size_t end;
    while ((end = child.partial.find('\n')) != std::string::npos ||
           (flush && !child.partial.empty())) {
        const std::size_t length = end == std::string::npos ? child.partial.size() : end;
        progress_.Clear();
        std::fprintf(stderr, "%.*s\n", int(length), child.partial.data());
        child.partial.erase(0, end == std::string::npos ? length : end + 1);
    }
}

void Batch::Reap(Child& child) {
    Relay(child, true);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    written_[child.clip] = FramesIn(clips_[child.clip].out);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kExitSuccess) {
        ++converted_;
        return;
    }
    // A conversion a stop signal ended says itself what its file holds.
    const bool stopSignal =
        WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM);
    if (stopSignal && (StopSignal() != 0 || ending_)) {
        ++stopped_;
        // Stopped before it could look for the signal.
        if (!Exists(clips_[child.clip].out)) {
            progress_.Clear();
            std::fprintf(stderr,
                         "c64anim: conversion stopped before its first frame: %s was not created\n",
                         clips_[child.clip].out.c_str());
        }
        return;
    }
    ++failed_;
    if (WIFSIGNALED(status)) {
        progress_.Clear();
        ReportError(clips_[child.clip].clip, std::string("the conversion ended on signal ") +
                                                 std::to_string(WTERMSIG(status)) + " (" +
                                                 strsignal(WTERMSIG(status)) + ")");
    }
}

void Batch::Signal(int signal) {
    for (const Child& child : running_) ::kill(child.pid, signal);
}

void Batch::EndChildren() {
    ending_ = true;
    Signal(SIGTERM);
    for (Child& child : running_) {
        while (!Read(child)) {
        }
        Reap(child);
    }
    running_.clear();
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
    bool counted = passedOn_ == 0;
    std::vector<bool> underWay(clips_.size());
    for (const Child& child : running_) {
        underWay[child.clip] = true;
        const std::int64_t done = FramesIn(clips_[child.clip].out);
        frames += done;
        const std::optional<std::int64_t> count = counts_.Count(child.clip);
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

int RunBatch(const std::vector<BatchClip>& clips, const std::vector<std::string>& shared,
             const pipeline::FrameRange& range, int parallel, const Context& context) {
    return Batch(clips, shared, range, parallel, context).Run();
}

}  // namespace c64anim
