#include "platform/avifile.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/avifiletesting.h"
#include "platform/decodedframesource.h"
#include "platform/demuxer.h"
#include "platform/framesource.h"
#include "platform/rawchunksource.h"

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

// Hands out frames from a frame source and, while the caller works on frame i,
// reads frame i + 1 on a thread of its own, so that sequential reading overlaps
// decoding with whatever the caller does with each frame. The caller's thread
// touches the source only while that thread is idle.
class AviFrameDecoder {
  public:
    AviFrameDecoder(std::unique_ptr<FrameSource> source, std::int64_t length)
        : source_(std::move(source)), length_(length) {}

    ~AviFrameDecoder() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    AviFrameDecoder(const AviFrameDecoder&) = delete;
    AviFrameDecoder& operator=(const AviFrameDecoder&) = delete;

    const BITMAPINFOHEADER* Get(std::int64_t index) {
        WaitIdle();
        if (shownIndex_ == index) return shown_.Header();
        shownIndex_.reset();
        bool read = false;
        if (aheadIndex_ == index) {
            read = aheadRead_;
            if (read) shown_.Swap(ahead_);
        } else {
            read = source_->Read(index, &shown_);
        }
        aheadIndex_.reset();
        if (!read) return nullptr;
        shownIndex_ = index;
        if (index + 1 < length_) StartAhead(index + 1);
        return shown_.Header();
    }

  private:
    void WaitIdle() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
    }

    void StartAhead(std::int64_t index) {
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread([this] { Work(); });
            } catch (const std::system_error&) {
                return;  // no thread to spare: frames are read when asked for
            }
        }
        {
            std::lock_guard lock(mutex_);
            aheadIndex_ = index;
            busy_ = true;
        }
        wake_.notify_one();
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return busy_ || quit_; });
            if (quit_) return;
            const std::int64_t index = *aheadIndex_;
            lock.unlock();
            bool read = false;
            try {
                read = source_->Read(index, &ahead_);
            } catch (const std::bad_alloc&) {
                // A frame too large for memory fails like any frame that cannot be read.
            }
            lock.lock();
            aheadRead_ = read;
            busy_ = false;
            done_.notify_all();
        }
    }

    std::unique_ptr<FrameSource> source_;
    std::int64_t length_;
    PackedFrame shown_;  // the frame last handed out
    std::optional<std::int64_t> shownIndex_;

    std::mutex mutex_;
    std::condition_variable wake_;  // work to do, or quit
    std::condition_variable done_;  // the work is done
    std::thread worker_;
    bool busy_ = false;
    bool quit_ = false;
    // The frame read ahead and whether that read succeeded; the worker's while busy_.
    PackedFrame ahead_;
    std::optional<std::int64_t> aheadIndex_;
    bool aheadRead_ = false;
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
    info->start = s.start_time != AV_NOPTS_VALUE ? ToUint32(s.start_time) : 0;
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
    std::unique_ptr<FrameSource> source = RawChunkSource::Make(stream.GetDemuxer(), stream.Index());
    if (!source) source = DecodedFrameSource::Make(stream.GetDemuxer(), stream.Index());
    if (!source) return nullptr;
    return AviFrameDecoderPtr(new AviFrameDecoder(std::move(source), stream.Stream()->nb_frames));
}

const BITMAPINFOHEADER* GetFrame(AviFrameDecoder& decoder, std::int32_t index) {
    getFrameCalls.fetch_add(1, std::memory_order_relaxed);
    try {
        return decoder.Get(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace testing {

std::uint64_t GetFrameCalls() {
    return getFrameCalls.load(std::memory_order_relaxed);
}

}  // namespace testing

}  // namespace platform
