#pragma once
// A media file open for reading: the input it is read from and FFmpeg's
// demuxer over it, shared by the handles and frame sources taken from it.
// Members release in reverse order: the demuxer before its input.
#include <memory>

#include "media/ffmpegptr.h"
#include "media/mediainput.h"

namespace platform {

struct Demuxer {
    std::unique_ptr<MediaInput> input;
    FormatContextPtr format;

    // Opens the AVI demuxer (forced, so that no other container is taken for
    // one) over `input`, its index mended (MendAviIndex); null when the bytes
    // are no AVI file.
    static std::shared_ptr<Demuxer> Open(std::unique_ptr<MediaInput> input);

    // Opens the demuxer of whatever container the input holds, with its
    // streams' parameters found; null when FFmpeg reads no such container.
    static std::shared_ptr<Demuxer> OpenAny(std::unique_ptr<MediaInput> input);

    // Whether the file ends before its container's structure does: a
    // Matroska or WebM file whose segment, or an element of it, runs past the
    // file's end (a copy or download cut short, which the demuxer reads to
    // its end as if it were whole). False where the structure does not tell
    // (sizes left unknown, as a live recording writes them) and for other
    // containers.
    bool EndsEarly() const;
};

}  // namespace platform
