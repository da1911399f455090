#include "media/pictureconverter.h"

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
// Pixels libswscale's widest vector path converts at once, at most.
constexpr int kPixelGroup = 16;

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
    int width = 0;
    int height = 0;
    AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // The strip and the frame that points libswscale at it.
    std::unique_ptr<std::uint8_t[]> strip;
    int stride = 0;
    int stripRows = 0;
    int alignment = 1;  // slices start and end on multiples of it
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

bool PictureConverter::OpenScaler(std::unique_ptr<Scaler>& slot, const AVFrame& picture) {
    const auto source = static_cast<AVPixelFormat>(picture.format);
    const AVPixelFormat target = AV_PIX_FMT_BGR24;
    Scaler* s = slot.get();
    if (s != nullptr && s->source == source && s->width == picture.width &&
        s->height == picture.height && s->colorspace == picture.colorspace &&
        s->range == picture.color_range)
        return true;
    slot.reset();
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

    // libswscale's unscaled 4:2:0 and 4:2:2 path converts 8 pixels at a time
    // and leaves out the last ones when the stride cannot take a whole group:
    // the stride takes whole groups of 16.
    const int rowBytes = (picture.width + kPixelGroup - 1) / kPixelGroup * kPixelGroup * kBgrBytes;
    scaler->stride = (rowBytes + kStrideAlignment - 1) / kStrideAlignment * kStrideAlignment;
    // Slices start and end on multiples of the alignment, except one of the
    // whole picture: a picture whose height is no multiple of it is converted
    // in one slice.
    scaler->alignment = static_cast<int>(sws_receive_slice_alignment(scaler->context.get()));
    scaler->stripRows =
        picture.height % scaler->alignment == 0
            ? std::max(kStripRows, scaler->alignment) / scaler->alignment * scaler->alignment
            : picture.height;
    if (scaler->stripRows == picture.height) scaler->alignment = picture.height;
    const std::size_t size =
        static_cast<std::size_t>(scaler->stride) * scaler->stripRows + kStripSlack;
    scaler->strip.reset(new std::uint8_t[size]);
    scaler->stripBuffer = av_buffer_create(scaler->strip.get(), size, &NoFree, nullptr, 0);
    if (scaler->stripBuffer == nullptr) return false;
    scaler->source = source;
    scaler->width = picture.width;
    scaler->height = picture.height;
    scaler->colorspace = picture.colorspace;
    scaler->range = picture.color_range;
    slot = std::move(scaler);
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
    if (!OpenScaler(packScaler_, picture)) return false;
    return Convert(*packScaler_, picture, first, count, packed == AV_PIX_FMT_GRAY8, sink);
}

bool PictureConverter::Convert(Scaler& s, const AVFrame& source, std::int32_t first,
                               std::int32_t count, bool grey, const RowSink& sink) {
    // Grey of more than 8 bits goes to BGR24, where red, green and blue are one
    // grey value: that value is the index into the grey ramp. So it converts
    // exactly as ffmpeg converts it to BGR24, which a conversion to 8-bit grey
    // would not (libswscale dithers that differently).
    if (grey) greyRow_.resize(static_cast<std::size_t>(source.width));
    SwsContext* context = s.context.get();
    const std::int32_t begin = first / s.alignment * s.alignment;
    const std::int32_t end = std::min<std::int32_t>(
        source.height, (first + count + s.alignment - 1) / s.alignment * s.alignment);
    AVFrame& destination = *s.destination;
    for (std::int32_t y0 = begin; y0 < end; y0 += s.stripRows) {
        const std::int32_t rows = std::min<std::int32_t>(s.stripRows, end - y0);
        // libswscale writes row y of a slice at data[0] + y * linesize[0]: the
        // frame's first row lies y0 rows before the strip, so that row y0 lands
        // at the strip's start. That address is only computed, never touched.
        av_frame_unref(&destination);
        destination.format = AV_PIX_FMT_BGR24;
        destination.width = s.width;
        destination.height = s.height;
        destination.linesize[0] = s.stride;
        destination.data[0] = reinterpret_cast<std::uint8_t*>(
            reinterpret_cast<std::uintptr_t>(s.strip.get()) -
            static_cast<std::uintptr_t>(y0) * static_cast<std::uintptr_t>(s.stride));
        destination.buf[0] = av_buffer_ref(s.stripBuffer);
        if (destination.buf[0] == nullptr) return false;
        if (sws_frame_start(context, &destination, &source) < 0) return false;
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
                for (int x = 0; x < source.width; ++x) greyRow_[x] = row[x * kBgrBytes + 1];
                row = greyRow_.data();
            }
            sink(y, row);
        }
    }
    av_frame_unref(&destination);
    return true;
}

namespace {

ColourValue FromBgr(const std::uint8_t* bgr) {
    return ColourValue(bgr[2]) | ColourValue(bgr[1]) << 8 | ColourValue(bgr[0]) << 16;
}

// The columns of a picture of `format` that give the same bytes for the
// columns of `rect` as whole rows do (see the header): [x0, x0 + width).
struct Columns {
    std::int32_t x0 = 0;
    std::int32_t width = 0;
};

// Columns are taken from multiples of this many.
constexpr std::int32_t kColumnStep = 16;
// Columns beyond the reach of libswscale's bicubic chroma filter.
constexpr std::int32_t kFilterMargin = 16;

Columns ColumnsFor(const AVFrame& picture, const FrameRect& rect) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    const AVPixFmtDescriptor& d = *av_pix_fmt_desc_get(format);
    const Columns whole{0, picture.width};
    if ((d.flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL)) != 0) return whole;
    const bool pixelByPixel = (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P ||
                               format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUVJ422P) &&
                              picture.height % 2 == 0;
    const bool oneTap = d.log2_chroma_w == 0;
    const bool halfStep = d.log2_chroma_w == 1 && picture.width % 2 == 0;
    if (!pixelByPixel && !oneTap && !halfStep) return whole;
    const std::int32_t margin = pixelByPixel || oneTap ? 0 : kFilterMargin;
    const std::int32_t x0 = std::max(0, rect.x - margin) / kColumnStep * kColumnStep;
    const std::int32_t x1 =
        std::min<std::int32_t>(picture.width, (rect.x + rect.width + margin + kColumnStep - 1) /
                                                  kColumnStep * kColumnStep);
    return {x0, x1 - x0};
}

// `picture` seen from column x0 on, `width` columns wide.
bool CropView(const AVFrame& picture, const Columns& columns, AVFrame* view) {
    if (av_frame_ref(view, &picture) < 0) return false;
    const AVPixFmtDescriptor& d = *av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    for (int c = 0; c < d.nb_components; ++c) {
        const AVComponentDescriptor& component = d.comp[c];
        // Chroma of YUV formats is subsampled; RGB and alpha components are not.
        const bool chroma = (c == 1 || c == 2) && (d.flags & AV_PIX_FMT_FLAG_RGB) == 0;
        const int shift = chroma ? d.log2_chroma_w : 0;
        view->data[component.plane] =
            picture.data[component.plane] + (columns.x0 >> shift) * component.step;
    }
    view->width = columns.width;
    return true;
}

}  // namespace

bool PictureConverter::ReadColours(const AVFrame& picture, const FrameRect& rect, ColourRows out) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    if (av_pix_fmt_desc_get(format) == nullptr || rect.x < 0 || rect.y < 0 || rect.width < 0 ||
        rect.height < 0 || rect.width > picture.width - rect.x ||
        rect.height > picture.height - rect.y)
        return false;
    if (rect.width == 0 || rect.height == 0) return true;
    const AVPixelFormat packed = PackedFormat(format);
    if (format == packed) {
        // The colour table of an 8-bit frame: the palette, or the grey ramp.
        const auto* palette = reinterpret_cast<const std::uint8_t*>(picture.data[1]);
        for (std::int32_t j = 0; j < rect.height; ++j) {
            const std::uint8_t* row =
                picture.data[0] + static_cast<std::ptrdiff_t>(rect.y + j) * picture.linesize[0];
            ColourValue* to = out.pixels + j * out.stride;
            for (std::int32_t i = 0; i < rect.width; ++i) {
                const std::int32_t x = rect.x + i;
                if (packed == AV_PIX_FMT_BGR24) {
                    to[i] = FromBgr(row + x * kBgrBytes);
                } else if (packed == AV_PIX_FMT_PAL8 && palette != nullptr) {
                    to[i] = FromBgr(palette + row[x] * kBmpColourEntrySize);
                } else {
                    to[i] = ColourValue(row[x]) * 0x010101u;
                }
            }
        }
        return true;
    }
    const Columns columns = ColumnsFor(picture, rect);
    FramePtr view = av_frame_alloc_unique();
    if (!view || !CropView(picture, columns, view.get())) return false;
    if (!OpenScaler(windowScaler_, *view)) return false;
    const bool grey = packed == AV_PIX_FMT_GRAY8;
    const std::int32_t left = rect.x - columns.x0;
    return Convert(*windowScaler_, *view, rect.y, rect.height, grey,
                   [&](std::int32_t y, const std::uint8_t* row) {
                       ColourValue* to = out.pixels + (y - rect.y) * out.stride;
                       for (std::int32_t i = 0; i < rect.width; ++i)
                           to[i] = grey ? ColourValue(row[left + i]) * 0x010101u
                                        : FromBgr(row + (left + i) * kBgrBytes);
                   });
}

}  // namespace platform
