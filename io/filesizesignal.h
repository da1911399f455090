#pragma once
// A file-size limit (RLIMIT_FSIZE) makes the system send SIGXFSZ to a process
// that writes past it, which by default ends the process. Both programs ignore
// the signal instead: the write that crosses the limit then fails with EFBIG
// ("File too large"), is reported like any other write error, and the bytes
// written before it stay in the file.
namespace platform {

// Sets SIGXFSZ to be ignored for the whole process; called first thing in main.
void IgnoreFileSizeSignal();

}  // namespace platform
