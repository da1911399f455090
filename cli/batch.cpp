#include "cli/batch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>

#include "cli/progressline.h"
#include "cli/report.h"
#include "converter/framewriter.h"
#include "pipeline/joberror.h"
#include "platform/uniquefd.h"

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
    const BatchClip* clip = nullptr;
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
    child.clip = &clip;
    return true;
}

// Whole lines of the child's messages, printed on a clean line.
void Relay(Child& child, ProgressLine& progress, bool flush) {
    std::size_t end;
    while ((end = child.partial.find('\n')) != std::string::npos ||
           (flush && !child.partial.empty())) {
        const std::size_t length = end == std::string::npos ? child.partial.size() : end;
        progress.Clear();
        std::fprintf(stderr, "%.*s\n", int(length), child.partial.data());
        child.partial.erase(0, end == std::string::npos ? length : end + 1);
    }
}

// Frames in the animation files written so far.
std::int64_t FramesWritten(const std::vector<BatchClip>& clips, std::size_t started) {
    std::int64_t frames = 0;
    for (std::size_t i = 0; i < started; ++i) {
        struct stat status {};
        if (::stat(clips[i].out.c_str(), &status) == 0)
            frames += status.st_size / tessaro::kFrameSize;
    }
    return frames;
}

}  // namespace

int RunBatch(const std::vector<BatchClip>& clips, const std::vector<std::string>& shared,
             int parallel, const Context& context) {
    ProgressLine progress(context.quiet);
    std::list<Child> running;
    std::size_t next = 0;
    std::size_t done = 0;
    std::size_t failed = 0;
    while (next < clips.size() || !running.empty()) {
        while (next < clips.size() && running.size() < std::size_t(parallel)) {
            Child child;
            if (!Start(clips[next], shared, child)) {
                progress.Clear();
                ReportError(clips[next].clip,
                            "cannot start a conversion " + pipeline::SystemReason(errno));
                ++failed;
                ++done;
            } else {
                running.push_back(std::move(child));
            }
            ++next;
        }
        std::vector<pollfd> fds;
        for (const Child& child : running) fds.push_back({child.messages.Get(), POLLIN, 0});
        if (!fds.empty() && ::poll(fds.data(), fds.size(), kPollMilliseconds) < 0 && errno != EINTR)
            break;
        std::size_t k = 0;
        for (auto it = running.begin(); it != running.end(); ++k) {
            if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                ++it;
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(it->messages.Get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                ++it;
                continue;
            }
            if (got > 0) {
                it->partial.append(buffer, std::size_t(got));
                Relay(*it, progress, false);
                ++it;
                continue;
            }
            // End of its messages: the child is ending.
            Relay(*it, progress, true);
            int status = 0;
            while (::waitpid(it->pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != kExitSuccess) {
                ++failed;
                if (WIFSIGNALED(status)) {
                    progress.Clear();
                    ReportError(it->clip->clip, std::string("the conversion ended on signal ") +
                                                    std::to_string(WTERMSIG(status)) + " (" +
                                                    strsignal(WTERMSIG(status)) + ")");
                }
            }
            ++done;
            it = running.erase(it);
        }
        if (progress.Enabled()) {
            const double seconds = progress.Elapsed();
            const std::int64_t frames = FramesWritten(clips, next);
            std::string text = std::to_string(done) + "/" + std::to_string(clips.size()) +
                               " clips, " + std::to_string(running.size()) + " running, " +
                               std::to_string(frames) + " frames";
            if (seconds > 0)
                text += ", " + std::to_string(std::llround(frames / seconds)) + " frames/s";
            if (done > 0 && done < clips.size())
                text += ", about " +
                        Duration(seconds * double(clips.size() - done) / double(done)) + " left";
            progress.Show(text);
        }
    }
    progress.Clear();
    if (failed > 0) {
        std::fprintf(stderr, "c64anim: %zu of %zu clips failed\n", failed, clips.size());
        return kExitFailure;
    }
    return kExitSuccess;
}

}  // namespace c64anim
