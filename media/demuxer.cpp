#include "media/demuxer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "media/aviindex.h"

namespace platform {

namespace {

// Matroska's elements (EBML): an id and a size, each a variable-length number
// whose first byte's leading zeros tell its length, then the data.
constexpr std::uint32_t kEbmlHeaderId = 0x1A45DFA3;
constexpr std::uint32_t kSegmentId = 0x18538067;
constexpr int kLongestNumber = 8;

struct Element {
    std::uint32_t id = 0;
    std::int64_t data = 0;             // where its data starts
    std::optional<std::int64_t> size;  // none: unknown (all its bits set)
};

// The element whose header is at `at`; none when it cannot be read.
std::optional<Element> ReadElement(const MediaInput& input, std::int64_t at) {
    std::uint8_t bytes[2 * kLongestNumber];
    const std::int64_t available = std::min<std::int64_t>(sizeof bytes, input.Size() - at);
    const iovec piece{bytes, static_cast<std::size_t>(std::max<std::int64_t>(available, 0))};
    if (available < 2 || !input.ReadAt(at, {&piece, 1})) return std::nullopt;
    // The length of the number starting at bytes[i], 0 when there is none.
    const auto length = [&](int i) {
        for (int n = 1; n <= kLongestNumber; ++n)
            if ((bytes[i] & (0x80 >> (n - 1))) != 0) return i + n <= available ? n : 0;
        return 0;
    };
    const int idLength = length(0);
    if (idLength == 0 || idLength > 4) return std::nullopt;
    Element element;
    for (int i = 0; i < idLength; ++i) element.id = element.id << 8 | bytes[i];
    const int sizeLength = length(idLength);
    if (sizeLength == 0) return std::nullopt;
    std::uint64_t size = bytes[idLength] & (0xFF >> sizeLength);
    bool unknown = size == (0xFFu >> sizeLength);
    for (int i = 1; i < sizeLength; ++i) {
        size = size << 8 | bytes[idLength + i];
        unknown = unknown && bytes[idLength + i] == 0xFF;
    }
    element.data = at + idLength + sizeLength;
    if (!unknown)
        element.size = static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX / 2));
    return element;
}

bool MatroskaEndsEarly(const MediaInput& input) {
    const std::optional<Element> header = ReadElement(input, 0);
    if (!header || header->id != kEbmlHeaderId || !header->size) return false;
    const std::optional<Element> segment = ReadElement(input, header->data + *header->size);
    if (!segment || segment->id != kSegmentId) return false;
    if (segment->size) return segment->data + *segment->size > input.Size();
    // A segment of unknown size ends with the file: its elements tell.
    for (std::int64_t at = segment->data; at < input.Size();) {
        const std::optional<Element> element = ReadElement(input, at);
        if (!element) return true;
        if (!element->size) return false;
        at = element->data + *element->size;
        if (at > input.Size()) return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<Demuxer> Demuxer::Open(std::unique_ptr<MediaInput> input) {
    if (!input) return nullptr;
    SilenceFfmpegLog();
    const AVInputFormat* avi = av_find_input_format("avi");
    if (avi == nullptr) return nullptr;
    auto demuxer = std::make_shared<Demuxer>();
    demuxer->input = std::move(input);
    demuxer->format = avformat_open_input_unique(demuxer->input->Io(), avi);
    if (!demuxer->format) return nullptr;
    MendAviIndex(*demuxer->input, *demuxer->format);
    return demuxer;
}

std::shared_ptr<Demuxer> Demuxer::OpenAny(std::unique_ptr<MediaInput> input) {
    if (!input) return nullptr;
    SilenceFfmpegLog();
    auto demuxer = std::make_shared<Demuxer>();
    demuxer->input = std::move(input);
    demuxer->format = avformat_open_input_unique(demuxer->input->Io(), nullptr);
    if (!demuxer->format || avformat_find_stream_info(demuxer->format.get(), nullptr) < 0)
        return nullptr;
    return demuxer;
}

bool Demuxer::EndsEarly() const {
    const char* name = format->iformat->name;
    return std::strstr(name, "matroska") != nullptr && MatroskaEndsEarly(*input);
}

}  // namespace platform
