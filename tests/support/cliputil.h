#pragma once
// Test clips: small uncompressed AVI files written by our own AVI writer.
#include <filesystem>

namespace testing_support {

// An AVI of `frames` frames of width x height at 24 bits per pixel, each frame
// filled with its own byte pattern. Throws when it cannot be written.
void MakeClip(const std::filesystem::path& path, int frames, int width, int height);

// An AVI with one stream of audio and none of video.
void MakeAudioOnlyClip(const std::filesystem::path& path);

}  // namespace testing_support
