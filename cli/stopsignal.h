#pragma once
// SIGINT (Ctrl+C) and SIGTERM stop a job cleanly. The handler only notes the
// signal; the job sees it after the frame it is making (its progress callback
// asks), ends its output on whole frames (an animation file closed, a video's
// container finished, every frame file complete), and the program says what
// the output holds and then ends by that signal itself: the shell sees status
// 130 or 143, and a script that runs the program stops as well. A signal the
// program was started with ignored (nohup, a background job of a shell
// without job control) stays ignored.
#include <csignal>

namespace c64anim {

// Installs the handler for SIGINT and SIGTERM. Once at the start.
void CatchStopSignals();

// The stop signal received first, 0 while none has come.
int StopSignal();

// Ends the program by `signal`, as if it had not been caught.
[[noreturn]] void EndBySignal(int signal);

// Blocks the stop signals in the calling thread while it lives, so that a
// thread started meanwhile never takes them: they go to the threads that
// look for them.
class StopSignalsBlocked {
  public:
    StopSignalsBlocked();
    ~StopSignalsBlocked();
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

  private:
    sigset_t before_;
};

}  // namespace c64anim
