#include "media/framepipeline.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

namespace platform {

namespace {

pool::Stages<FrameWork> StagesOf(FrameMaker& maker) {
    pool::Stages<FrameWork> stages;
    stages.prepare = [&maker](std::int64_t frame, FrameWork& work) {
        work.frame = frame;
        work.ok = false;
        maker.Prepare(work);
        return work.ok;
    };
    stages.make = [&maker](int worker, std::int64_t, FrameWork& work) {
        return maker.Make(worker, work);
    };
    // The decoder's picture goes back as soon as its frame is packed.
    stages.release = [](FrameWork& work) { work.picture.reset(); };
    return stages;
}

}  // namespace

FramePipeline::FramePipeline(std::unique_ptr<FrameMaker> maker, int depth, std::int64_t end)
    : maker_(std::move(maker)),
      end_(end),
      pool_(pool::Shape{.ahead = std::max(depth, maker_->Workers()),
                        .workers = maker_->Workers(),
                        .end = std::max<std::int64_t>(end, 1)},
            StagesOf(*maker_)) {}

const BITMAPINFOHEADER* FramePipeline::Get(std::int64_t frame) {
    if (frame < 0 || frame >= end_) return nullptr;
    const pool::Taken<FrameWork> taken = pool_.Take(frame);
    shown_ = taken.made ? &taken.item : nullptr;
    if (taken.error) {
        try {
            std::rethrow_exception(taken.error);
        } catch (const std::bad_alloc&) {
            return nullptr;  // a frame too large for memory cannot be read
        }
    }
    return shown_ != nullptr ? shown_->packed.Header() : nullptr;
}

}  // namespace platform
