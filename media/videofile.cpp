#include "media/videofile.h"

#include <algorithm>
#include <utility>

#include "media/aviindex.h"
#include "media/decodedframesource.h"
#include "media/demuxer.h"
#include "media/framemakers.h"
#include "media/packedframe.h"
#include "media/streamframesource.h"

namespace platform {

struct VideoFile::Impl {
    std::shared_ptr<Demuxer> demuxer;
    std::unique_ptr<FrameSource> source;
    StreamFrameSource* stream = nullptr;  // the source, when not an AVI file
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t first = 0;
    std::optional<std::int64_t> count;
    bool alone = false;  // each frame reads from its own chunk alone
    PackedFrame frame;
    int streamIndex = 0;
    int threads = 0;  // that reading may take at most (0: as many as are useful)
    // The source, when it makes each frame from its chunk alone: frames asked
    // for in turn are then made ahead, several at once, by `ahead`.
    const ChunkReader* chunkReader = nullptr;
    // Made at the first GetFrame, dropped before any other read of the source
    // (the two would read the demuxer at once); last, so it ends first.
    std::unique_ptr<FramePipeline> ahead;

    // What a failed read of `frame` means: past the end of a stream that ends
    // where it should, or a frame that cannot be read.
    Result Failed(std::int64_t frame) const {
        if (stream == nullptr) return Result::kUnreadable;
        const std::optional<std::int64_t> pictures = stream->Count();
        return pictures && frame >= *pictures && !stream->CutShort() ? Result::kEnd
                                                                     : Result::kUnreadable;
    }
    // Frames an AVI file's header does not list are no frames of the clip.
    bool Outside(std::int64_t frame) const {
        return frame < first || (stream == nullptr && count && frame >= first + *count);
    }
};

namespace {

// The first video stream that is no picture attached to the file (cover art).
int FirstVideoStream(const AVFormatContext& format) {
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVStream& stream = *format.streams[i];
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Only the stream's packets are read from now on, an AVI stream's empty ones
// (its dropped frames) included.
void ReadOnly(AVFormatContext& format, int stream) {
    for (unsigned i = 0; i < format.nb_streams; ++i)
        format.streams[i]->discard = static_cast<int>(i) == stream ? AVDISCARD_NONE : AVDISCARD_ALL;
}

}  // namespace

VideoFile::VideoFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::Open(const char* path, OpenFailure* failure,
                                           int decoderThreads) {
    const auto fail = [failure](OpenFailure why) {
        if (failure != nullptr) *failure = why;
        return nullptr;
    };
    std::unique_ptr<MediaInput> input = OpenFileInput(path);
    if (!input) return fail(OpenFailure::kNoFile);
    auto impl = std::make_unique<Impl>();
    // An AVI file goes the AVI file API's way; anything else FFmpeg's way.
    impl->demuxer = Demuxer::Open(std::move(input));
    const bool avi = impl->demuxer != nullptr;
    if (!avi) impl->demuxer = Demuxer::OpenAny(OpenFileInput(path));
    if (!impl->demuxer) return fail(OpenFailure::kNoContainer);
    AVFormatContext& format = *impl->demuxer->format;
    const int index = FirstVideoStream(format);
    if (index < 0) return fail(OpenFailure::kNoVideoStream);
    ReadOnly(format, index);
    const AVStream& stream = *format.streams[index];
    if (avi) {
        if (auto chunks = OpenChunkFrameSource(impl->demuxer, index)) {
            impl->chunkReader = chunks.get();
            impl->source = std::move(chunks);
        } else {
            impl->source = DecodedFrameSource::Make(impl->demuxer, index, decoderThreads);
        }
        const AVCodecDescriptor* codec = avcodec_descriptor_get(stream.codecpar->codec_id);
        impl->alone = impl->chunkReader != nullptr ||
                      (codec != nullptr && (codec->props & AV_CODEC_PROP_INTRA_ONLY) != 0);
        impl->first = AviStreamStart(*impl->demuxer->input, index);
        impl->count = std::max<std::int64_t>(stream.nb_frames, 0);
    } else {
        auto source = StreamFrameSource::Make(impl->demuxer, index, decoderThreads);
        impl->stream = source.get();
        impl->source = std::move(source);
        if (stream.nb_frames > 0) impl->count = stream.nb_frames;
    }
    if (!impl->source) return fail(OpenFailure::kNoDecoder);
    impl->streamIndex = index;
    impl->threads = decoderThreads;
    impl->width = stream.codecpar->width;
    impl->height = stream.codecpar->height;
    return std::unique_ptr<VideoFile>(new VideoFile(std::move(impl)));
}

bool VideoFile::IsAvi() const {
    return impl_->stream == nullptr;
}

bool VideoFile::FramesDecodeAlone() const {
    return impl_->alone;
}

std::int32_t VideoFile::Width() const {
    return impl_->width;
}

std::int32_t VideoFile::Height() const {
    return impl_->height;
}

std::int64_t VideoFile::FirstFrame() const {
    return impl_->first;
}

std::optional<std::int64_t> VideoFile::FrameCount() const {
    return impl_->count;
}

VideoFile::Result VideoFile::GetFrame(std::int64_t frame, const BITMAPINFOHEADER** packed) {
    if (impl_->Outside(frame)) return Result::kEnd;
    if (impl_->chunkReader != nullptr && !impl_->ahead)
        impl_->ahead = OpenChunkPipeline(impl_->demuxer, impl_->streamIndex, *impl_->chunkReader,
                                         impl_->threads);
    if (impl_->ahead) {
        const BITMAPINFOHEADER* made = impl_->ahead->Get(frame);
        if (made == nullptr) return impl_->Failed(frame);
        *packed = made;
        return Result::kFrame;
    }
    if (!impl_->source->Read(frame, &impl_->frame)) return impl_->Failed(frame);
    *packed = impl_->frame.Header();
    return Result::kFrame;
}

VideoFile::Result VideoFile::TakeFrame(std::int64_t frame, PackedFrame& into) {
    const BITMAPINFOHEADER* packed = nullptr;
    const Result result = GetFrame(frame, &packed);
    if (result != Result::kFrame) return result;
    if (impl_->ahead)
        impl_->ahead->Take(into);
    else
        impl_->frame.Swap(into);
    return result;
}

VideoFile::Result VideoFile::GetColours(std::int64_t frame, std::int32_t x, std::int32_t y,
                                        std::int32_t width, std::int32_t height,
                                        std::span<ColourValue> colours, std::int32_t* frameWidth,
                                        std::int32_t* frameHeight) {
    if (impl_->Outside(frame)) return Result::kEnd;
    impl_->ahead.reset();
    if (width < 0 || height < 0 ||
        colours.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return Result::kUnreadable;
    // The frame's size first, then the part of the rectangle inside it.
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (!impl_->source->FrameSize(frame, &w, &h)) return impl_->Failed(frame);
    std::fill_n(colours.begin(), static_cast<std::size_t>(width) * height, kOutsideColour);
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + width, w);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + height, h);
    FrameRect inside;
    ColourRows rows;
    if (left < right && top < bottom) {
        inside = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                  static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
        rows = {colours.data() + (top - y) * width + (left - x), static_cast<std::size_t>(width)};
    }
    if (!impl_->source->ReadColours(frame, inside, rows, &w, &h)) return impl_->Failed(frame);
    *frameWidth = w;
    *frameHeight = h;
    return Result::kFrame;
}

}  // namespace platform
