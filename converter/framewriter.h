#pragma once
// Writing the animation file, one frame per converted image (the frame's
// layout is in converter/frameformat.h).
#include "converter/frameformat.h"
#include "io/bytefile.h"

namespace tessaro {

// The output file of the conversion run.
extern platform::ByteFile AnimFile;

// Appends the frame built from PixelGrid to AnimFile. Throws platform::IoError;
// the bytes before a failed one stay in the file.
void WriteFrame();

}  // namespace tessaro
