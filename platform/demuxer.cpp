#include "platform/demuxer.h"

#include "platform/aviindex.h"

namespace platform {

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

}  // namespace platform
