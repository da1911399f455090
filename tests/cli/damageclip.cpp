// Damages a clip on purpose, as downloads, other tools and careless edits do,
// for the runs of the real programs over damaged clips (damaged.sh):
//
//   damageclip huge-index-entry <frame> <in.avi> <out.avi>
//       the idx1 entry of the frame's chunk claims 0x7FFFFFF0 bytes
//   huge-index-entry-lost <frame> ...   the same, and the chunk's header is JUNK
//   start <frames> <in.avi> <out.avi>   the video stream header's dwStart
//   frame-size <pixels> <in.avi> <out.avi>
//       the stream format's width and height both claim that many pixels
//   flip <bytes> <in> <out>             that many bytes in the middle inverted
//   cut <percent> <in> <out>            the file kept to that part of its size
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ffmpegclips.h"

namespace {

int Fail(const std::string& why) {
    std::fprintf(stderr, "damageclip: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return Fail("usage: damageclip <kind> <number> <in> <out>");
    const std::string kind = argv[1];
    const long number = std::strtol(argv[2], nullptr, 10);
    std::vector<std::uint8_t> bytes = testing_support::ReadBytes(argv[3]);
    if (bytes.empty()) return Fail(std::string("cannot read ") + argv[3]);
    const testing_support::AviLayout layout = testing_support::ReadAviLayout(bytes);
    if (kind == "huge-index-entry" || kind == "huge-index-entry-lost") {
        if (!testing_support::ClaimIndexSize(&bytes, static_cast<std::size_t>(number), 0x7FFFFFF0,
                                             kind == "huge-index-entry-lost"))
            return Fail("no index entry of that frame");
    } else if (kind == "start" || kind == "frame-size") {
        if (layout.streamStart == 0 || layout.frameSize == 0) return Fail("no stream header");
        if (kind == "start") {
            testing_support::PutLe32(&bytes, layout.streamStart,
                                     static_cast<std::uint32_t>(number));
        } else {
            testing_support::PutLe32(&bytes, layout.frameSize, static_cast<std::uint32_t>(number));
            testing_support::PutLe32(&bytes, layout.frameSize + 4,
                                     static_cast<std::uint32_t>(number));
        }
    } else if (kind == "flip") {
        testing_support::FlipMiddle(&bytes, static_cast<std::size_t>(number));
    } else if (kind == "cut") {
        bytes.resize(bytes.size() * static_cast<std::size_t>(number) / 100);
    } else {
        return Fail("no such damage: " + kind);
    }
    if (!testing_support::WriteBytes(argv[4], bytes))
        return Fail(std::string("cannot write ") + argv[4]);
    return 0;
}
