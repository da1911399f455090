#pragma once
// The AVI file API on FFmpeg: open an AVI file, take a stream, decode frames.
// (Declarations come with the implementation.)
