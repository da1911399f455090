#include "cli/stopsignal.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace c64anim {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// Set by the handler, read by every thread of a job: lock-free, so the
// handler may touch it.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

void NoteSignal(int signal) {
    int none = 0;
    received.compare_exchange_strong(none, signal);
}

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kStopSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    // Calls under way go on (reads, writes): each job looks for the signal
    // after a frame.
    action.sa_flags = SA_RESTART;
    action.sa_mask = StopSignalSet();
    for (const int signal : kStopSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int StopSignal() {
    return received.load();
}

void EndBySignal(int signal) {
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signal);
    // Not reached: the default action of both signals ends the program.
    ::_exit(128 + signal);
}

StopSignalsBlocked::StopSignalsBlocked() {
    const sigset_t blocked = StopSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &blocked, &before_);
}

StopSignalsBlocked::~StopSignalsBlocked() {
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace c64anim
