#include "platform/pictureconverter.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// The strip's stride is a multiple of this many bytes, and this many bytes of
// slack follow its last row: more than any vector path of libswscale writes
// past the end of a row.
constexpr int kStrideAlignment = 64;
constexpr int kStripSlack = 256;

// Bytes of a BGR24 pixel.
constexpr int kBgrBytes = 3;

bool IsGrey(const AVPixFmtDescriptor& descriptor) {
    return descriptor.nb_components == 1 && !(descriptor.flags & AV_PIX_FMT_FLAG_PAL);
}

// The format of the packed frame's rows for pictures of `format`.
AVPixelFormat PackedFormat(AVPixelFormat format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (format == AV_PIX_FMT_PAL8) return AV_PIX_FMT_PAL8;
    if (descriptor != nullptr && IsGrey(*descriptor)) return AV_PIX_FMT_GRAY8;
    return AV_PIX_FMT_BGR24;
}

void NoFree(void*, std::uint8_t*) {}

}  // namespace

struct PictureConverter::Scaler {
    SwsContextPtr context;
    AVPixelFormat source = AV_PIX_FMT_NONE;
    AVPixelFormat target = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // The strip and the frame that points libswscale at it.
    std::unique_ptr<std::uint8_t[]> strip;
    int stride = 0;
    int stripRows = 0;
    AVBufferRef* stripBuffer = nullptr;
    FramePtr destination = av_frame_alloc_unique();

    ~Scaler() { av_buffer_unref(&stripBuffer); }
};

PictureConverter::PictureConverter() = default;
PictureConverter::~PictureConverter() = default;

int PictureConverter::PackedBitCount(int format) {
    const auto pixelFormat = static_cast<AVPixelFormat>(format);
    if (av_pix_fmt_desc_get(pixelFormat) == nullptr) return 0;
    return PackedFormat(pixelFormat) == AV_PIX_FMT_BGR24 ? 24 : 8;
}

void PictureConverter::FillColourTable(const AVFrame& picture, PackedFrame* frame) {
    std::span<std::uint8_t> table = frame->ColourTable();
    if (table.empty()) return;
    if (picture.format == AV_PIX_FMT_PAL8 && picture.data[1] != nullptr) {
        // FFmpeg's palette holds 32-bit words 0xAARRGGBB: blue, green, red, alpha in memory.
        std::memcpy(table.data(), picture.data[1], table.size());
        for (std::size_t i = 3; i < table.size(); i += kBmpColourEntrySize) table[i] = 0;
        return;
    }
    for (int i = 0; i < PackedFrame::kColourTableEntries; ++i) {
        std::uint8_t* entry = table.data() + i * kBmpColourEntrySize;
        entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(i);
        entry[3] = 0;
    }
}

bool PictureConverter::Pack(const AVFrame& picture, PackedFrame* frame) {
    const int bitCount = PackedBitCount(picture.format);
    if (bitCount == 0 || !frame->Reset(picture.width, picture.height, bitCount)) return false;
    FillColourTable(picture, frame);
    const std::size_t used = static_cast<std::size_t>(picture.width) * (bitCount / 8);
    return ConvertRows(picture, 0, picture.height,
                       [frame, used](std::int32_t y, const std::uint8_t* row) {
                           std::memcpy(frame->PictureRow(y), row, used);
                       });
}

bool PictureConverter::OpenScaler(const AVFrame& picture) {
    const auto source = static_cast<AVPixelFormat>(picture.format);
    const AVPixelFormat target = AV_PIX_FMT_BGR24;
    Scaler* s = scaler_.get();
    if (s != nullptr && s->source == source && s->target == target && s->width == picture.width &&
        s->height == picture.height && s->colorspace == picture.colorspace &&
        s->range == picture.color_range)
        return true;
    scaler_.reset();
    auto scaler = std::make_unique<Scaler>();
    if (!scaler->destination) return false;
    scaler->context.reset(sws_getContext(picture.width, picture.height, source, picture.width,
                                         picture.height, target, SWS_BICUBIC, nullptr, nullptr,
                                         nullptr));
    if (!scaler->context) return false;
    // As the ffmpeg command's scale filter sets it up for each picture: the
    // picture's colour matrix (BT.601 where it names none it knows) for input and
    // output, and its range where it states one.
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceFull = 0, targetFull = 0, brightness = 0, contrast = 0, saturation = 0;
    sws_getColorspaceDetails(scaler->context.get(), &inverse, &sourceFull, &table, &targetFull,
                             &brightness, &contrast, &saturation);
    int colorspace = picture.colorspace;
    if (colorspace < 1 || colorspace > 10 || colorspace == AVCOL_SPC_YCGCO)
        colorspace = AVCOL_SPC_BT470BG;
    const int* coefficients = sws_getCoefficients(colorspace);
    if (picture.color_range != AVCOL_RANGE_UNSPECIFIED)
        sourceFull = picture.color_range == AVCOL_RANGE_JPEG;
    sws_setColorspaceDetails(scaler->context.get(), coefficients, sourceFull, coefficients,
                             targetFull, brightness, contrast, saturation);

    const int rowBytes = picture.width * kBgrBytes;
    scaler->stride = (rowBytes + kStrideAlignment - 1) / kStrideAlignment * kStrideAlignment;
    // Slices start and end on multiples of the alignment, except one of the
    // whole picture: a picture whose height is no multiple of it is converted
    // in one slice.
    const int alignment = static_cast<int>(sws_receive_slice_alignment(scaler->context.get()));
    scaler->stripRows = picture.height % alignment == 0
                            ? std::max(kStripRows, alignment) / alignment * alignment
                            : picture.height;
    const std::size_t size =
        static_cast<std::size_t>(scaler->stride) * scaler->stripRows + kStripSlack;
    scaler->strip.reset(new std::uint8_t[size]);
    scaler->stripBuffer = av_buffer_create(scaler->strip.get(), size, &NoFree, nullptr, 0);
    if (scaler->stripBuffer == nullptr) return false;
    scaler->source = source;
    scaler->target = target;
    scaler->width = picture.width;
    scaler->height = picture.height;
    scaler->colorspace = picture.colorspace;
    scaler->range = picture.color_range;
    scaler_ = std::move(scaler);
    return true;
}

bool PictureConverter::ConvertRows(const AVFrame& picture, std::int32_t first, std::int32_t count,
                                   const RowSink& sink) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    if (av_pix_fmt_desc_get(format) == nullptr || picture.width <= 0 || picture.height <= 0 ||
        first < 0 || count < 0 || count > picture.height - first)
        return false;
    const AVPixelFormat packed = PackedFormat(format);
    if (format == packed) {
        for (std::int32_t y = first; y < first + count; ++y)
            sink(y, picture.data[0] + static_cast<std::ptrdiff_t>(y) * picture.linesize[0]);
        return true;
    }
    if (!OpenScaler(picture)) return false;
    Scaler& s = *scaler_;
    // Grey of more than 8 bits goes to BGR24, where red, green and blue are one
    // grey value: that value is the index into the grey ramp. So it converts
    // exactly as ffmpeg converts it to BGR24, which a conversion to 8-bit grey
    // would not (libswscale dithers that differently).
    const bool grey = packed == AV_PIX_FMT_GRAY8;
    if (grey) greyRow_.resize(static_cast<std::size_t>(picture.width));
    SwsContext* context = s.context.get();
    const int stripRows = s.stripRows;
    const std::int32_t begin = first / stripRows * stripRows;
    const std::int32_t end = std::min<std::int32_t>(
        picture.height, (first + count + stripRows - 1) / stripRows * stripRows);
    AVFrame& destination = *s.destination;
    for (std::int32_t y0 = begin; y0 < end; y0 += stripRows) {
        const std::int32_t rows = std::min<std::int32_t>(stripRows, end - y0);
        // libswscale writes row y of a slice at data[0] + y * linesize[0]: the
        // frame's first row lies y0 rows before the strip, so that row y0 lands
        // at the strip's start. That address is only computed, never touched.
        av_frame_unref(&destination);
        destination.format = s.target;
        destination.width = s.width;
        destination.height = s.height;
        destination.linesize[0] = s.stride;
        destination.data[0] = reinterpret_cast<std::uint8_t*>(
            reinterpret_cast<std::uintptr_t>(s.strip.get()) -
            static_cast<std::uintptr_t>(y0) * static_cast<std::uintptr_t>(s.stride));
        destination.buf[0] = av_buffer_ref(s.stripBuffer);
        if (destination.buf[0] == nullptr) return false;
        if (sws_frame_start(context, &destination, &picture) < 0) return false;
        const bool converted =
            sws_send_slice(context, 0, static_cast<unsigned>(s.height)) >= 0 &&
            sws_receive_slice(context, static_cast<unsigned>(y0), static_cast<unsigned>(rows)) >= 0;
        sws_frame_end(context);
        if (!converted) return false;
        const std::int32_t from = std::max(y0, first);
        const std::int32_t to = std::min(y0 + rows, first + count);
        for (std::int32_t y = from; y < to; ++y) {
            const std::uint8_t* row =
                s.strip.get() + static_cast<std::ptrdiff_t>(y - y0) * s.stride;
            if (grey) {
                for (int x = 0; x < picture.width; ++x) greyRow_[x] = row[x * kBgrBytes + 1];
                row = greyRow_.data();
            }
            sink(y, row);
        }
    }
    av_frame_unref(&destination);
    return true;
}

}  // namespace platform
