#include "media/avifile.h"

#include <atomic>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "media/avifiletesting.h"
#include "media/aviindex.h"
#include "media/demuxer.h"
#include "media/framemakers.h"
#include "media/framepipeline.h"

namespace platform {

namespace {

std::atomic<std::uint64_t> getFrameCalls{0};

}  // namespace

// ---- Handles ----

class AviFile {
  public:
    explicit AviFile(std::shared_ptr<Demuxer> demuxer) : demuxer_(std::move(demuxer)) {}
    const std::shared_ptr<Demuxer>& GetDemuxer() const { return demuxer_; }

  private:
    std::shared_ptr<Demuxer> demuxer_;
};

class AviStream {
  public:
    AviStream(std::shared_ptr<Demuxer> demuxer, int index)
        : demuxer_(std::move(demuxer)), index_(index) {}
    const std::shared_ptr<Demuxer>& GetDemuxer() const { return demuxer_; }
    AVStream* Stream() const { return demuxer_->format->streams[index_]; }
    int Index() const { return index_; }

  private:
    std::shared_ptr<Demuxer> demuxer_;
    int index_;
};

// Hands out the stream's frames from a pipeline that makes the frames after
// the one asked for while the caller works on it.
class AviFrameDecoder {
  public:
    explicit AviFrameDecoder(std::unique_ptr<FramePipeline> pipeline)
        : pipeline_(std::move(pipeline)) {}
    const BITMAPINFOHEADER* Get(std::int64_t index) { return pipeline_->Get(index); }
    void Take(PackedFrame& into) { pipeline_->Take(into); }

  private:
    std::unique_ptr<FramePipeline> pipeline_;
};

void AviFileDeleter::operator()(AviFile* file) const noexcept {
    delete file;
}
void AviStreamDeleter::operator()(AviStream* stream) const noexcept {
    delete stream;
}
void AviFrameDecoderDeleter::operator()(AviFrameDecoder* decoder) const noexcept {
    delete decoder;
}

// ---- Calls ----

AviFilePtr OpenAviFile(const char* path) {
    std::shared_ptr<Demuxer> demuxer = Demuxer::Open(OpenFileInput(path));
    if (!demuxer) return nullptr;
    return AviFilePtr(new AviFile(std::move(demuxer)));
}

AviFilePtr OpenAviMemory(std::span<const std::uint8_t> bytes) {
    std::shared_ptr<Demuxer> demuxer = Demuxer::Open(OpenMemoryInput(bytes));
    if (!demuxer) return nullptr;
    return AviFilePtr(new AviFile(std::move(demuxer)));
}

namespace {

AviStreamType TypeOf(const AVStream& stream) {
    switch (stream.codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            return AviStreamType::kVideo;
        case AVMEDIA_TYPE_AUDIO:
            return AviStreamType::kAudio;
        default:
            return AviStreamType::kOther;
    }
}

std::uint32_t ToUint32(std::int64_t value) {
    return value < 0 ? 0
                     : static_cast<std::uint32_t>(std::min<std::int64_t>(
                           value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

bool GetFileInfo(const AviFile& file, AviFileInfo* info) {
    if (info == nullptr) return false;
    const AVFormatContext& format = *file.GetDemuxer()->format;
    *info = AviFileInfo{};
    info->streams = format.nb_streams;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        if (TypeOf(*format.streams[i]) == AviStreamType::kVideo) {
            info->width = format.streams[i]->codecpar->width;
            info->height = format.streams[i]->codecpar->height;
            break;
        }
    }
    return true;
}

AviStreamPtr GetStream(const AviFile& file, AviStreamType type, int number) {
    const AVFormatContext& format = *file.GetDemuxer()->format;
    if (number < 0) return nullptr;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        if (TypeOf(*format.streams[i]) == type && number-- == 0)
            return AviStreamPtr(new AviStream(file.GetDemuxer(), static_cast<int>(i)));
    }
    return nullptr;
}

bool GetStreamInfo(const AviStream& stream, AviStreamInfo* info) {
    if (info == nullptr) return false;
    const AVStream& s = *stream.Stream();
    *info = AviStreamInfo{};
    info->type = TypeOf(s);
    info->scale = ToUint32(s.time_base.num);
    info->rate = ToUint32(s.time_base.den);
    info->start = ToUint32(AviStreamStart(*stream.GetDemuxer()->input, stream.Index()));
    info->length = ToUint32(s.nb_frames);
    if (info->type == AviStreamType::kVideo) {
        info->frame.right = s.codecpar->width;
        info->frame.bottom = s.codecpar->height;
    }
    return true;
}

AviFrameDecoderPtr OpenFrameDecoder(const AviStream& stream) {
    if (stream.Stream()->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return nullptr;
    // Only this stream's chunks are read from now on, the empty ones included:
    // they are its dropped frames.
    AVFormatContext& format = *stream.GetDemuxer()->format;
    for (unsigned i = 0; i < format.nb_streams; ++i)
        format.streams[i]->discard =
            static_cast<int>(i) == stream.Index() ? AVDISCARD_NONE : AVDISCARD_ALL;
    std::unique_ptr<FramePipeline> pipeline =
        OpenFramePipeline(stream.GetDemuxer(), stream.Index());
    if (!pipeline) return nullptr;
    return AviFrameDecoderPtr(new AviFrameDecoder(std::move(pipeline)));
}

const BITMAPINFOHEADER* GetFrame(AviFrameDecoder& decoder, std::int32_t index) {
    getFrameCalls.fetch_add(1, std::memory_order_relaxed);
    try {
        return decoder.Get(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool TakeFrame(AviFrameDecoder& decoder, std::int32_t index, PackedFrame& into) {
    if (GetFrame(decoder, index) == nullptr) return false;
    decoder.Take(into);
    return true;
}

namespace testing {

std::uint64_t GetFrameCalls() {
    return getFrameCalls.load(std::memory_order_relaxed);
}

}  // namespace testing

}  // namespace platform
