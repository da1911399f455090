// Opens a byte buffer as an AVI file and reads the frames of its first video
// stream, as the frame extractor does, then one frame backwards.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/avifile.h"

namespace {

// What one input may cost, so that a stream header claiming billions of
// (dropped) frames or frames of a huge size cannot hold it for long: frames
// asked for, and bytes of packed frames handed out (a frame that fails counts
// as a frame of the header's size).
constexpr std::uint32_t kMaxFrames = 300;
constexpr std::uint64_t kMaxBytes = 64u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::AviFilePtr file = platform::OpenAviMemory(std::span(data, size));
    if (!file) return 0;
    platform::AviFileInfo fileInfo;
    if (!platform::GetFileInfo(*file, &fileInfo)) return 0;
    platform::AviStreamPtr stream = platform::GetStream(*file, platform::AviStreamType::kVideo, 0);
    if (!stream) return 0;
    platform::AviStreamInfo info;
    if (!platform::GetStreamInfo(*stream, &info)) return 0;
    const std::uint64_t claimed = 3ull * static_cast<std::uint32_t>(std::max(info.frame.right, 0)) *
                                  static_cast<std::uint32_t>(std::max(info.frame.bottom, 0));
    if (claimed > kMaxBytes) return 0;
    platform::AviFrameDecoderPtr decoder = platform::OpenFrameDecoder(*stream);
    if (!decoder) return 0;
    const std::uint32_t frames = std::min(info.length, kMaxFrames);
    std::uint64_t bytes = 0;
    // Frames are numbered on the stream's time, from its start.
    const std::int64_t first = std::min<std::int64_t>(info.start, INT32_MAX - kMaxFrames);
    for (std::uint32_t i = 0; i < frames && bytes <= kMaxBytes; ++i) {
        const platform::BITMAPINFOHEADER* header =
            platform::GetFrame(*decoder, static_cast<std::int32_t>(first + i));
        if (header == nullptr) {
            bytes += claimed;
            continue;
        }
        // Touch the whole frame so that a short buffer shows under the sanitizers.
        const auto* frame = reinterpret_cast<const volatile std::uint8_t*>(header);
        const std::size_t table = header->biBitCount <= 8 ? header->biClrUsed * 4u : 0u;
        const std::size_t total = header->biSize + table + header->biSizeImage;
        std::uint8_t sum = 0;
        for (std::size_t k = 0; k < total; ++k) sum = static_cast<std::uint8_t>(sum + frame[k]);
        (void)sum;
        bytes += total;
    }
    // One backward read after the sequential pass exercises the seek path.
    if (frames > 1 && bytes <= kMaxBytes)
        platform::GetFrame(*decoder, static_cast<std::int32_t>(first));
    return 0;
}
