#pragma once
// The program's messages on standard error: "c64anim: <file>: <cause>", then,
// for an output that failed midway, "c64anim: <what it keeps>"; for a job a
// stop signal ended, "c64anim: <job> stopped: <what its output holds>".
#include <cstdint>
#include <string>

#include "pipeline/joberror.h"

namespace c64anim {

void ReportError(const pipeline::JobError& error);
void ReportError(const std::string& file, const std::string& cause);
// The same, then what the output keeps when there is something to say.
void ReportError(const std::string& file, const std::string& cause, const std::string& kept);

// Whether the folder that the output `out` goes into (for a prefix of frame
// files, the folder the files go into) is missing: then says so, "<out>: the
// folder <folder> does not exist" or "<out>: <folder> is not a folder", and
// returns true.
bool ReportMissingFolder(const std::string& out);

// "frames 10 to 41", "frame 10", "no frames": `count` frames from `first` on.
std::string FramesText(std::int64_t first, std::int64_t count);

// What a series of files of one frame each holds: "f0010.bmp to f0041.bmp
// hold frames 10 to 41", "f0010.bmp holds frame 10"; `lastFile` is frame
// first + count - 1's.
std::string FilesHold(const std::string& firstFile, const std::string& lastFile, std::int64_t first,
                      std::int64_t count);

// Says what the output of a job that a stop signal ended holds, then ends the
// program by that signal.
[[noreturn]] void ReportStopped(const std::string& job, const std::string& held);

}  // namespace c64anim
