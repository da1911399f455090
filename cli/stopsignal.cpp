#include "cli/stopsignal.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>

namespace c64anim {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

volatile std::sig_atomic_t received = 0;

void NoteSignal(int signal) {
    if (received == 0) received = signal;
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
    // Calls under way go on (reads, writes); poll and waits with a timeout
    // return early, which is what the batch's loop wants.
    action.sa_flags = SA_RESTART;
    action.sa_mask = StopSignalSet();
    for (const int signal : kStopSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int StopSignal() {
    return received;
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
