#pragma once
// The program's messages on standard error: "c64anim: <file>: <cause>", then,
// for an output that failed midway, "c64anim: <what it keeps>"; for a job a
// stop signal ended, "c64anim: <job> stopped: <what its output holds>".
// Each message goes to standard error as whole lines, unless the thread that
// says it has a MessageLines: the conversions of a batch hand their lines to
// the batch, which prints them between redraws of its progress line.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/joberror.h"

namespace c64anim {

// The lines said on the thread that makes it, while it lives, in the order
// said, instead of on standard error.
class MessageLines {
  public:
    MessageLines();
    ~MessageLines();
    MessageLines(const MessageLines&) = delete;
    MessageLines& operator=(const MessageLines&) = delete;

    std::vector<std::string> Take();

  private:
    friend void Say(const std::string& line);

    std::vector<std::string> lines_;
    MessageLines* before_;
};

// One line of the program's messages ("c64anim: ..." and the like), without
// its newline.
void Say(const std::string& line);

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

// Says what the output of a job that a stop signal ended holds.
void ReportHeld(const std::string& job, const std::string& held);
// The same, then ends the program by that signal.
[[noreturn]] void ReportStopped(const std::string& job, const std::string& held);

}  // namespace c64anim
