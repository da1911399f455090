#pragma once
// The command line's jobs on the programs' cores. Each gives the bytes that
// the road through the two programs gives for the same input:
// - ConvertClip: the extractor writing the range as BMP files, then the
//   converter converting all of them in list order, the first one clicked and
//   the scroll bars set (see animationrun.h) - without the files between.
// - ConvertBmpFiles: the converter converting the files in the order given,
//   the first one clicked.
// - ExtractClip: the extractor's frame files, names and bytes.
// Every failure is a JobError; an output that fails midway keeps what was
// written, and the error says what. A job the progress callback stops ends
// between two frames: its output holds the frames done, each whole.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/animationrun.h"
#include "pipeline/framerange.h"

namespace pipeline {

// Called after each frame: frames done, and frames of the whole job where they
// are known (a clip read to its end, of a container that states no count, is
// not). Returns whether to go on: false stops the job after that frame.
using Progress = std::function<bool(std::int64_t done, std::optional<std::int64_t> total)>;

// `picture` other than its defaults makes the cells the way it says (see
// PictureOptions); the scroll positions then matter only with its window.
void ConvertClip(const std::string& clip, const FrameRange& range, ScrollPositions positions,
                 const std::string& out, const Progress& progress = {},
                 const PictureOptions& picture = {});

void ConvertBmpFiles(const std::vector<std::string>& files, ScrollPositions positions,
                     const std::string& out, const Progress& progress = {},
                     const PictureOptions& picture = {});

void ExtractClip(const std::string& clip, const FrameRange& range, const std::string& prefix,
                 const Progress& progress = {});

// The BMP files of a folder in the converter's list order (mask "*.bmp"), with
// the folder's path before each name.
std::vector<std::string> BmpFilesOf(const std::string& folder);

}  // namespace pipeline
