#pragma once
// The animation as a program for the C64 itself: the player of
// animation/c64/player.asm, assembled at build time, with the frames appended
// as its stream of codes (the format is described at the top of that source).
//
//   name.prg   a program file: LOAD"NAME",8,1 and RUN, or autostart; the code
//              and the frames in $0801-$BFFF, about 46 KB
//   name.crt   an EasyFlash cartridge image (hardware type 32): the code in
//              bank 0, the frames in up to 64 banks of 16 KB (1 MB)
//
// The C64 shows 50 fields a second (PAL); a frame is due whenever the frames
// per second times 100, added up once a field, pass 5000, so any rate that is a
// whole number of hundredths up to 50 comes out right on average.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "animation/anifile.h"

namespace animation {

enum class C64Medium { kProgram, kCartridge };

// The rate a PAL C64 can show at most: one frame a field.
inline constexpr double kMaxC64Fps = 50;

// The codes that turn `previous` into `frame`, ending with the end-of-frame
// code. Only the 1000 bytes of each half that the screen shows are written.
// They are the shortest the encoder finds, unless the player would take more
// than `cycles` to decode those: then the fastest.
std::vector<std::uint8_t> EncodeFrame(const FrameBytes& previous, const FrameBytes& frame,
                                      std::int64_t cycles = INT64_MAX);

// The processor cycles the player's decoder spends on one frame's codes (those
// of EncodeFrame), counted from its code, interrupts not included.
std::int64_t DecodeCycles(std::span<const std::uint8_t> codes);

// Processor cycles of one PAL field that the player leaves to the decoder
// while it shows a picture: a field's 19656 cycles less the bad lines and the
// NMIs that force one in every character row.
std::int64_t DecoderCyclesPerField();

// Frames n, n + 1, ... of the export, read as needed.
using FrameReader = std::function<void(std::int64_t index, FrameBytes& frame)>;

// The whole file for `count` frames at `fps` (a whole number of hundredths,
// above 0 and at most kMaxC64Fps, which PlanExport checks). `progress` is told
// of each frame encoded. Throws AnimationError (kind kSettings, no file named)
// when the frames do not fit: the message says how many do.
std::vector<std::uint8_t> BuildC64File(C64Medium medium, std::int64_t count, double fps,
                                       const FrameReader& read,
                                       const std::function<void(std::int64_t done)>& progress = {});

// Writes `bytes` to `path` by way of a new file beside it that is renamed to
// `path` once it is whole, so that a failure never leaves a partial file under
// that name. Throws AnimationError (kind kOutput).
void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace animation
