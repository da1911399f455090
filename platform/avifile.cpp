#include "platform/avifile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/uniquefd.h"

namespace platform {

namespace {

// ---- FFmpeg resources, each owned by a unique_ptr with a functor deleter ----

struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
};
struct IoContextDeleter {
    void operator()(AVIOContext* io) const noexcept {
        if (io != nullptr) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const noexcept { sws_freeContext(context); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextDeleter>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextDeleter>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;

CodecContextPtr avcodec_alloc_context3_unique(const AVCodec* codec) {
    return CodecContextPtr(avcodec_alloc_context3(codec));
}
PacketPtr av_packet_alloc_unique() {
    return PacketPtr(av_packet_alloc());
}
FramePtr av_frame_alloc_unique() {
    return FramePtr(av_frame_alloc());
}

// Opens `url` (or the custom `io`) with the AVI demuxer forced, so that no other
// container is taken for one. Null on failure; avformat_open_input has then
// freed its context already.
FormatContextPtr avformat_open_input_unique(const char* url, AVIOContext* io) {
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) return nullptr;
    if (io != nullptr) context->pb = io;
    const AVInputFormat* avi = av_find_input_format("avi");
    if (avi == nullptr || avformat_open_input(&context, url, avi, nullptr) < 0) return nullptr;
    return FormatContextPtr(context);
}

// Reading of an AVI file held in memory.
struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::int64_t position = 0;

    static int Read(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<MemoryReader*>(opaque);
        const std::int64_t left = static_cast<std::int64_t>(self->bytes.size()) - self->position;
        if (left <= 0) return AVERROR_EOF;
        const int count = static_cast<int>(std::min<std::int64_t>(left, size));
        std::memcpy(buffer, self->bytes.data() + self->position, static_cast<std::size_t>(count));
        self->position += count;
        return count;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<MemoryReader*>(opaque);
        const auto size = static_cast<std::int64_t>(self->bytes.size());
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                break;
            case SEEK_CUR:
                offset += self->position;
                break;
            case SEEK_END:
                offset += size;
                break;
            default:
                return AVERROR(EINVAL);
        }
        if (offset < 0 || offset > size) return AVERROR(EINVAL);
        self->position = offset;
        return offset;
    }
};

// Reading of an AVI file on disk through our own descriptor, so that raw
// chunks can go straight into place with one scattered read.
struct DiskReader {
    UniqueFd file;

    static int Read(void* opaque, std::uint8_t* buffer, int size) {
        const int fd = static_cast<DiskReader*>(opaque)->file.Get();
        for (;;) {
            const ssize_t count = ::read(fd, buffer, static_cast<std::size_t>(size));
            if (count > 0) return static_cast<int>(count);
            if (count == 0) return AVERROR_EOF;
            if (errno != EINTR) return AVERROR(errno);
        }
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        const int fd = static_cast<DiskReader*>(opaque)->file.Get();
        if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) {
            struct stat status {};
            return ::fstat(fd, &status) == 0 ? status.st_size : AVERROR(errno);
        }
        const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : at;
    }

    // Reads rows.size() rows of `rowSize` bytes from `position` on, row k to rows[k].
    bool ReadRows(std::int64_t position, std::span<std::uint8_t* const> rows,
                  std::size_t rowSize) const {
        // Rows handed to one preadv call.
        constexpr std::size_t kRowsPerCall = 512;
        iovec vec[kRowsPerCall];
        std::size_t row = 0;
        std::size_t doneOfRow = 0;  // bytes of rows[row] already read
        while (row < rows.size()) {
            std::size_t count = 0;
            for (std::size_t k = row; k < rows.size() && count < kRowsPerCall; ++k, ++count) {
                const std::size_t skip = k == row ? doneOfRow : 0;
                vec[count].iov_base = rows[k] + skip;
                vec[count].iov_len = rowSize - skip;
            }
            const ssize_t got = ::preadv(file.Get(), vec, static_cast<int>(count), position);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            position += got;
            std::size_t left = static_cast<std::size_t>(got) + doneOfRow;
            row += left / rowSize;
            doneOfRow = left % rowSize;
        }
        return true;
    }
};

// Bytes of the buffer through which FFmpeg reads a file, on disk or in memory.
constexpr int kIoBufferSize = 64 * 1024;

// Colour-table entries of an 8-bit packed frame.
constexpr int kColourTableEntries = 256;

std::atomic<std::uint64_t> getFrameCalls{0};

// The programs write no log: FFmpeg's messages about damaged input stay unsaid.
void SilenceFfmpeg() {
    static const bool silenced = (av_log_set_level(AV_LOG_QUIET), true);
    (void)silenced;
}

}  // namespace

// ---- Handles ----

// The demuxer, shared by the file handle and every stream and decoder taken from
// it. Members release in reverse order: the format context before its I/O.
struct Demuxer {
    std::unique_ptr<MemoryReader> memory;
    std::unique_ptr<DiskReader> disk;
    IoContextPtr io;
    FormatContextPtr format;

    // Reads rows of a chunk's data from `position` on, row k to rows[k].
    bool ReadRows(std::int64_t position, std::span<std::uint8_t* const> rows,
                  std::size_t rowSize) const {
        if (disk) return disk->ReadRows(position, rows, rowSize);
        const std::size_t size = memory->bytes.size();
        if (position < 0 || static_cast<std::size_t>(position) > size ||
            rows.size() * rowSize > size - static_cast<std::size_t>(position))
            return false;
        const std::uint8_t* from = memory->bytes.data() + position;
        for (std::uint8_t* row : rows) {
            std::memcpy(row, from, rowSize);
            from += rowSize;
        }
        return true;
    }
};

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

// Decodes the stream in display order and keeps two pictures: the current one
// (the latest whose frame number is at or before the last request) and the one
// after it, so that a request between them (a dropped frame) is answered with
// the current picture without decoding further.
class FrameSource {
  public:
    FrameSource(std::shared_ptr<Demuxer> demuxer, int streamIndex, CodecContextPtr codec,
                PacketPtr packet, FramePtr current, FramePtr next)
        : demuxer_(std::move(demuxer)),
          streamIndex_(streamIndex),
          codec_(std::move(codec)),
          packet_(std::move(packet)),
          current_(std::move(current)),
          next_(std::move(next)) {}

    // Decodes the stream's first picture to learn how far the decoder's frame
    // timestamps run ahead of the frame numbers: the packets of an AVI file carry
    // their chunk number in decode order, and a decoder that reorders hands out
    // picture n with the number of the packet that released it.
    void Calibrate() {
        if (!ReadNext(/*calibrating=*/true)) return;
        const std::int64_t raw = RawTimestamp(*next_);
        timestampOffset_ = raw != AV_NOPTS_VALUE ? raw - firstPacketNumber_ : 0;
        nextNumber_ = lastNumber_ = firstPacketNumber_;
        hasNext_ = true;
    }

    // Uncompressed 24-bit video already has the packed frame's rows, bottom-up
    // or top-down: its chunks are read straight into place behind the info
    // header, with no decoder and no copy.
    bool UseChunksDirectly() {
        const AVCodecParameters& parameters = *Stream()->codecpar;
        static constexpr char kBottomUp[] = "BottomUp";  // FFmpeg's mark of a bottom-up DIB
        const bool bottomUp =
            parameters.extradata_size >= static_cast<int>(sizeof kBottomUp) &&
            std::memcmp(parameters.extradata + parameters.extradata_size - sizeof kBottomUp,
                        kBottomUp, sizeof kBottomUp) == 0;
        if (parameters.codec_id != AV_CODEC_ID_RAWVIDEO || parameters.codec_tag != 0 ||
            parameters.bits_per_coded_sample != 24 || parameters.width <= 0 ||
            parameters.height <= 0 || avformat_index_get_entries_count(Stream()) == 0)
            return false;
        const std::int64_t rowSize = BmpRowSize(parameters.width, 24);
        const std::int64_t imageSize = rowSize * parameters.height;
        if (imageSize > std::numeric_limits<std::int32_t>::max() - kBmpInfoHeaderSize ||
            avformat_index_get_entry(Stream(), 0)->size != imageSize)
            return false;
        BITMAPINFOHEADER& header = directHeader_;
        header = BITMAPINFOHEADER{};
        header.biSize = kBmpInfoHeaderSize;
        header.biWidth = parameters.width;
        header.biHeight = parameters.height;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = kBiRgb;
        header.biSizeImage = static_cast<std::uint32_t>(imageSize);
        rowSize_ = static_cast<std::size_t>(rowSize);
        bottomUp_ = bottomUp;
        direct_ = true;
        return true;
    }

    const BITMAPINFOHEADER* Get(std::int64_t index) {
        if (index < 0) return nullptr;
        if (hasOutput_ && index == outputIndex_) return Header();
        if (direct_) return GetChunk(index);
        if (NeedsSeek(index) && !SeekToKeyFrameAtOrBefore(index)) return nullptr;
        for (;;) {
            Advance(index);
            if (hasCurrent_ && currentNumber_ <= index) break;
            // The first picture after the key frame already lies beyond the
            // request: frames shown before their key frame (an open group of
            // pictures) need the key frame before it.
            if (keyTimestamp_ <= 0 || !SeekToKeyFrameAtOrBefore(keyTimestamp_ - 1)) return nullptr;
        }
        if (!hasOutput_ || outputNumber_ != currentNumber_) {
            if (!Pack(*current_)) return nullptr;
            outputNumber_ = currentNumber_;
        }
        hasOutput_ = true;
        outputIndex_ = index;
        return Header();
    }

    // The buffer that Get fills. Whoever takes its contents (by swapping it with
    // a buffer of theirs) calls ForgetOutput, so that the next Get fills it anew.
    std::vector<std::uint8_t>& Output() { return output_; }
    void ForgetOutput() { hasOutput_ = false; }

  private:
    const BITMAPINFOHEADER* Header() const {
        return reinterpret_cast<const BITMAPINFOHEADER*>(output_.data());
    }

    AVStream* Stream() const { return demuxer_->format->streams[streamIndex_]; }

    static std::int64_t RawTimestamp(const AVFrame& frame) {
        return frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp
                                                             : frame.pkt_dts;
    }

    // The chunk of the last picture at or before `index`, read from the file.
    const BITMAPINFOHEADER* GetChunk(std::int64_t index) {
        AVStream* stream = Stream();
        // Every chunk of uncompressed video is a whole picture, key frame or not.
        const int entry =
            av_index_search_timestamp(stream, index, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        const AVIndexEntry* chunk = entry >= 0 ? avformat_index_get_entry(stream, entry) : nullptr;
        if (chunk == nullptr) return nullptr;
        if (!hasOutput_ || outputNumber_ != chunk->timestamp) {
            hasOutput_ = false;
            const std::size_t imageSize = directHeader_.biSizeImage;
            if (static_cast<std::size_t>(chunk->size) != imageSize) return nullptr;
            output_.resize(kBmpInfoHeaderSize + imageSize);
            std::memcpy(output_.data(), &directHeader_, sizeof directHeader_);
            // A top-down file's rows go into the packed frame last row first.
            const auto height = static_cast<std::size_t>(directHeader_.biHeight);
            rowPointers_.resize(height);
            std::uint8_t* rows = output_.data() + kBmpInfoHeaderSize;
            for (std::size_t y = 0; y < height; ++y)
                rowPointers_[y] = rows + (bottomUp_ ? y : height - 1 - y) * rowSize_;
            // The index points at the chunk's 8-byte header: its id and size.
            constexpr int kChunkHeaderSize = 8;
            if (!demuxer_->ReadRows(chunk->pos + kChunkHeaderSize, rowPointers_, rowSize_))
                return nullptr;
            outputNumber_ = chunk->timestamp;
        }
        hasOutput_ = true;
        outputIndex_ = index;
        return Header();
    }

    // Moves pictures from `next` to `current` while their numbers are at or
    // before `index`.
    void Advance(std::int64_t index) {
        for (;;) {
            if (!hasNext_) {
                if (!ReadNext(false)) return;
                hasNext_ = true;
            }
            if (nextNumber_ > index) return;
            std::swap(current_, next_);
            currentNumber_ = nextNumber_;
            hasCurrent_ = true;
            hasNext_ = false;
        }
    }

    // A seek is needed to go back, or when a key frame lies between the decoder's
    // position and the request, which decoding from that key frame reaches sooner.
    bool NeedsSeek(std::int64_t index) {
        if (!hasCurrent_ && !hasNext_) return !atStart_;
        const std::int64_t reached = hasCurrent_ ? currentNumber_ : nextNumber_;
        if (index < reached) return true;
        AVStream* stream = Stream();
        const int entry = av_index_search_timestamp(stream, index, AVSEEK_FLAG_BACKWARD);
        if (entry < 0) return false;
        const AVIndexEntry* key = avformat_index_get_entry(stream, entry);
        return key != nullptr && key->timestamp > lastPacketNumber_;
    }

    // Seeks to the last key frame whose chunk number is at or before `number`.
    bool SeekToKeyFrameAtOrBefore(std::int64_t number) {
        AVStream* stream = Stream();
        const int entry = av_index_search_timestamp(stream, number, AVSEEK_FLAG_BACKWARD);
        if (entry < 0) return false;
        const AVIndexEntry* key = avformat_index_get_entry(stream, entry);
        if (key == nullptr) return false;
        if (av_seek_frame(demuxer_->format.get(), streamIndex_, key->timestamp,
                          AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        avcodec_flush_buffers(codec_.get());
        keyTimestamp_ = key->timestamp;
        hasCurrent_ = hasNext_ = draining_ = atStart_ = false;
        lastNumber_ = std::numeric_limits<std::int64_t>::min();
        lastPacketNumber_ = key->timestamp - 1;
        return true;
    }

    // Decodes the next picture into `next` and numbers it. False at the end of
    // the stream.
    bool ReadNext(bool calibrating) {
        for (;;) {
            const int received = avcodec_receive_frame(codec_.get(), next_.get());
            if (received == 0) {
                if (!calibrating) NumberNext();
                return true;
            }
            // Anything else but the end means more input is wanted; a broken
            // picture is passed over.
            if (received == AVERROR_EOF || draining_) return false;
            if (!SendNextPacket(calibrating)) {
                draining_ = true;
                if (avcodec_send_packet(codec_.get(), nullptr) < 0) return false;
            }
        }
    }

    // Sends the stream's next non-empty chunk to the decoder. Empty chunks are
    // dropped frames: they advance the chunk numbers and carry no picture.
    bool SendNextPacket(bool calibrating) {
        for (;;) {
            AVPacket* packet = packet_.get();
            if (av_read_frame(demuxer_->format.get(), packet) < 0) return false;
            if (packet->stream_index != streamIndex_ || packet->size == 0) {
                av_packet_unref(packet);
                continue;
            }
            if (packet->dts != AV_NOPTS_VALUE) {
                if (calibrating && lastPacketNumber_ < 0) firstPacketNumber_ = packet->dts;
                lastPacketNumber_ = packet->dts;
            }
            const int sent = avcodec_send_packet(codec_.get(), packet);
            av_packet_unref(packet);
            if (sent >= 0 || sent == AVERROR(EAGAIN)) return true;
            // A packet the decoder refuses outright: try the next one.
        }
    }

    void NumberNext() {
        const bool first = lastNumber_ == std::numeric_limits<std::int64_t>::min();
        const std::int64_t raw = RawTimestamp(*next_);
        // A picture without a timestamp follows the one before it, or starts at
        // the key frame.
        std::int64_t number = raw != AV_NOPTS_VALUE ? raw - timestampOffset_
                              : first               ? keyTimestamp_
                                                    : lastNumber_ + 1;
        // Pictures leave the decoder in display order.
        if (!first && number <= lastNumber_) number = lastNumber_ + 1;
        lastNumber_ = number;
        nextNumber_ = number;
    }

    // Converts the picture into the packed frame in output_.
    bool Pack(const AVFrame& frame) {
        const auto format = static_cast<AVPixelFormat>(frame.format);
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
        if (descriptor == nullptr || frame.width <= 0 || frame.height <= 0) return false;
        const bool palettised = format == AV_PIX_FMT_PAL8;
        const bool grey = !palettised && descriptor->nb_components == 1;
        const int bitCount = palettised || grey ? 8 : 24;
        const std::int64_t rowSize = BmpRowSize(frame.width, bitCount);
        const std::int64_t imageSize = rowSize * frame.height;
        const std::int64_t tableSize =
            bitCount == 8 ? kColourTableEntries * kBmpColourEntrySize : 0;
        if (imageSize > std::numeric_limits<std::uint32_t>::max() - kBmpInfoHeaderSize - tableSize)
            return false;
        output_.resize(static_cast<std::size_t>(kBmpInfoHeaderSize + tableSize + imageSize));

        BITMAPINFOHEADER header{};
        header.biSize = kBmpInfoHeaderSize;
        header.biWidth = frame.width;
        header.biHeight = frame.height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<std::uint16_t>(bitCount);
        header.biCompression = kBiRgb;
        header.biSizeImage = static_cast<std::uint32_t>(imageSize);
        header.biClrUsed = bitCount == 8 ? kColourTableEntries : 0;
        std::memcpy(output_.data(), &header, sizeof header);

        std::uint8_t* table = output_.data() + kBmpInfoHeaderSize;
        if (palettised) {
            // FFmpeg's palette holds 32-bit ARGB words: blue, green, red, alpha in memory.
            std::memcpy(table, frame.data[1], static_cast<std::size_t>(tableSize));
            for (int i = 0; i < kColourTableEntries; ++i) table[i * kBmpColourEntrySize + 3] = 0;
        } else if (grey) {
            for (int i = 0; i < kColourTableEntries; ++i) {
                std::uint8_t* entry = table + i * kBmpColourEntrySize;
                entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
                entry[3] = 0;
            }
        }
        std::uint8_t* rows = table + tableSize;
        // The last row of the packed frame is the picture's top row: writing with
        // a negative stride from there turns the picture bottom-up.
        std::uint8_t* top = rows + (frame.height - 1) * rowSize;
        const int stride = -static_cast<int>(rowSize);
        const AVPixelFormat packed =
            bitCount == 8 ? (palettised ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_GRAY8) : AV_PIX_FMT_BGR24;
        if (format == packed) {
            const auto bytes = static_cast<std::size_t>(frame.width) * (bitCount / 8);
            for (int y = 0; y < frame.height; ++y)
                std::memcpy(top + static_cast<std::ptrdiff_t>(y) * stride,
                            frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0],
                            bytes);
            return true;
        }
        if (!scaler_ || frame.width != scalerWidth_ || frame.height != scalerHeight_ ||
            format != scalerFormat_) {
            if (!OpenScaler(format, frame.width, frame.height, packed)) return false;
        }
        std::uint8_t* destination[4] = {top, nullptr, nullptr, nullptr};
        int destinationStride[4] = {stride, 0, 0, 0};
        return sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, destination,
                         destinationStride) == frame.height;
    }

    // A converter from the decoder's format to the packed one. The JPEG formats
    // are their plain YUV formats at full range.
    bool OpenScaler(AVPixelFormat format, int width, int height, AVPixelFormat packed) {
        bool fullRange = false;
        AVPixelFormat source = format;
        switch (format) {
            case AV_PIX_FMT_YUVJ420P:
                source = AV_PIX_FMT_YUV420P;
                fullRange = true;
                break;
            case AV_PIX_FMT_YUVJ422P:
                source = AV_PIX_FMT_YUV422P;
                fullRange = true;
                break;
            case AV_PIX_FMT_YUVJ444P:
                source = AV_PIX_FMT_YUV444P;
                fullRange = true;
                break;
            case AV_PIX_FMT_YUVJ440P:
                source = AV_PIX_FMT_YUV440P;
                fullRange = true;
                break;
            case AV_PIX_FMT_YUVJ411P:
                source = AV_PIX_FMT_YUV411P;
                fullRange = true;
                break;
            default:
                break;
        }
        scaler_.reset(sws_getContext(width, height, source, width, height, packed, SWS_BICUBIC,
                                     nullptr, nullptr, nullptr));
        if (!scaler_) return false;
        if (fullRange) {
            const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
            constexpr int kUnity = 1 << 16;  // brightness 0, contrast and saturation 1.0
            sws_setColorspaceDetails(scaler_.get(), coefficients, 1, coefficients, 0, 0, kUnity,
                                     kUnity);
        }
        scalerWidth_ = width;
        scalerHeight_ = height;
        scalerFormat_ = format;
        return true;
    }

    std::shared_ptr<Demuxer> demuxer_;
    int streamIndex_;
    CodecContextPtr codec_;
    PacketPtr packet_;
    FramePtr current_;
    FramePtr next_;
    SwsContextPtr scaler_;
    int scalerWidth_ = 0;
    int scalerHeight_ = 0;
    AVPixelFormat scalerFormat_ = AV_PIX_FMT_NONE;
    std::vector<std::uint8_t> output_;
    // When direct_: the frames' header, and where each row of a chunk goes.
    BITMAPINFOHEADER directHeader_{};
    std::vector<std::uint8_t*> rowPointers_;
    std::size_t rowSize_ = 0;
    bool bottomUp_ = true;

    std::int64_t timestampOffset_ = 0;
    std::int64_t firstPacketNumber_ = 0;
    std::int64_t lastPacketNumber_ = -1;  // chunk number of the last packet sent
    std::int64_t lastNumber_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t keyTimestamp_ = 0;  // key frame of the last seek
    std::int64_t currentNumber_ = 0;
    std::int64_t nextNumber_ = 0;
    std::int64_t outputIndex_ = 0;
    std::int64_t outputNumber_ = 0;
    bool hasCurrent_ = false;
    bool hasNext_ = false;
    bool hasOutput_ = false;
    bool draining_ = false;
    bool atStart_ = true;  // nothing skipped since the stream's start
    bool direct_ = false;  // chunks read as they are, see UseChunksDirectly
};

// Hands out frames from a FrameSource and, while the caller works on frame i,
// decodes frame i + 1 on a thread of its own, so that sequential reading
// overlaps decoding with whatever the caller does with each frame. The caller's
// thread touches the source only when that thread is idle.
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

    FrameSource& Source() { return *source_; }

    const BITMAPINFOHEADER* Get(std::int64_t index) {
        WaitIdle();
        if (hasShown_ && index == shownIndex_)
            return reinterpret_cast<const BITMAPINFOHEADER*>(shown_.data());
        hasShown_ = false;
        const BITMAPINFOHEADER* frame =
            hasAhead_ && aheadIndex_ == index ? ahead_ : source_->Get(index);
        hasAhead_ = false;
        if (frame == nullptr) return nullptr;
        // The frame moves into shown_, which nothing touches until the next Get.
        shown_.swap(source_->Output());
        source_->ForgetOutput();
        hasShown_ = true;
        shownIndex_ = index;
        if (index + 1 < length_) StartAhead(index + 1);
        return reinterpret_cast<const BITMAPINFOHEADER*>(shown_.data());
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
                return;  // no thread to spare: frames are decoded when asked for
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
            const std::int64_t index = aheadIndex_;
            lock.unlock();
            const BITMAPINFOHEADER* frame = nullptr;
            try {
                frame = source_->Get(index);
            } catch (const std::bad_alloc&) {
                // A frame too large for memory fails like any frame that cannot be decoded.
            }
            lock.lock();
            ahead_ = frame;
            hasAhead_ = true;
            busy_ = false;
            done_.notify_all();
        }
    }

    std::unique_ptr<FrameSource> source_;
    std::int64_t length_;
    std::vector<std::uint8_t> shown_;  // the frame last handed out
    bool hasShown_ = false;
    std::int64_t shownIndex_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;  // work to do, or quit
    std::condition_variable done_;  // the work is done
    std::thread worker_;
    bool busy_ = false;
    bool quit_ = false;
    // The frame decoded ahead (null when it failed), valid when hasAhead_.
    bool hasAhead_ = false;
    std::int64_t aheadIndex_ = 0;
    const BITMAPINFOHEADER* ahead_ = nullptr;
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

namespace {

// A read-only AVIOContext over `opaque`, with a buffer of its own.
IoContextPtr avio_alloc_context_unique(void* opaque, int (*read)(void*, std::uint8_t*, int),
                                       std::int64_t (*seek)(void*, std::int64_t, int)) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return nullptr;
    IoContextPtr io(avio_alloc_context(buffer, kIoBufferSize, 0, opaque, read, nullptr, seek));
    if (!io) av_free(buffer);
    return io;
}

// The AVI demuxer over the demuxer's I/O; null when the bytes are no AVI file.
AviFilePtr OpenDemuxer(std::shared_ptr<Demuxer> demuxer) {
    if (!demuxer->io) return nullptr;
    demuxer->format = avformat_open_input_unique(nullptr, demuxer->io.get());
    if (!demuxer->format) return nullptr;
    return AviFilePtr(new AviFile(std::move(demuxer)));
}

}  // namespace

AviFilePtr OpenAviFile(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    SilenceFfmpeg();
    auto demuxer = std::make_shared<Demuxer>();
    demuxer->disk = std::make_unique<DiskReader>();
    demuxer->disk->file.Reset(::open(path, O_RDONLY | O_CLOEXEC));
    if (!demuxer->disk->file) return nullptr;
    demuxer->io =
        avio_alloc_context_unique(demuxer->disk.get(), &DiskReader::Read, &DiskReader::Seek);
    return OpenDemuxer(std::move(demuxer));
}

AviFilePtr OpenAviMemory(std::span<const std::uint8_t> bytes) {
    SilenceFfmpeg();
    auto demuxer = std::make_shared<Demuxer>();
    demuxer->memory = std::make_unique<MemoryReader>(MemoryReader{bytes});
    demuxer->io =
        avio_alloc_context_unique(demuxer->memory.get(), &MemoryReader::Read, &MemoryReader::Seek);
    return OpenDemuxer(std::move(demuxer));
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
    AVStream* s = stream.Stream();
    if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    CodecContextPtr context = avcodec_alloc_context3_unique(codec);
    if (!context || avcodec_parameters_to_context(context.get(), s->codecpar) < 0) return nullptr;
    context->pkt_timebase = s->time_base;
    context->thread_count = 0;  // as many as the codec finds useful
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    PacketPtr packet = av_packet_alloc_unique();
    FramePtr current = av_frame_alloc_unique();
    FramePtr next = av_frame_alloc_unique();
    if (!packet || !current || !next) return nullptr;

    // Only this stream's chunks are read from now on.
    AVFormatContext& format = *stream.GetDemuxer()->format;
    for (unsigned i = 0; i < format.nb_streams; ++i)
        format.streams[i]->discard =
            static_cast<int>(i) == stream.Index() ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    auto source =
        std::make_unique<FrameSource>(stream.GetDemuxer(), stream.Index(), std::move(context),
                                      std::move(packet), std::move(current), std::move(next));
    if (!source->UseChunksDirectly()) source->Calibrate();
    return AviFrameDecoderPtr(new AviFrameDecoder(std::move(source), s->nb_frames));
}

const BITMAPINFOHEADER* GetFrame(AviFrameDecoder& decoder, std::int32_t index) {
    getFrameCalls.fetch_add(1, std::memory_order_relaxed);
    try {
        return decoder.Get(index);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::uint64_t GetFrameCallCount() {
    return getFrameCalls.load(std::memory_order_relaxed);
}

}  // namespace platform
