// Opens a byte buffer as an AVI file and reads every frame of its first video
// stream, as the frame extractor does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/avifile.h"

namespace {

// Frames read at most, so that a stream header claiming billions of (dropped)
// frames cannot hold one input for hours.
constexpr std::uint32_t kMaxFrames = 300;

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
    platform::AviFrameDecoderPtr decoder = platform::OpenFrameDecoder(*stream);
    if (!decoder) return 0;
    const std::uint32_t frames = std::min(info.length, kMaxFrames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const platform::BITMAPINFOHEADER* header =
            platform::GetFrame(*decoder, static_cast<std::int32_t>(i));
        if (header == nullptr) continue;
        // Touch the whole frame so that a short buffer shows under the sanitizers.
        const auto* bytes = reinterpret_cast<const volatile std::uint8_t*>(header);
        const std::size_t table = header->biBitCount <= 8 ? header->biClrUsed * 4u : 0u;
        std::uint8_t sum = 0;
        for (std::size_t k = 0; k < header->biSize + table + header->biSizeImage; ++k)
            sum = static_cast<std::uint8_t>(sum + bytes[k]);
        (void)sum;
    }
    // One backward read after the sequential pass exercises the seek path.
    if (frames > 1) platform::GetFrame(*decoder, 0);
    return 0;
}
