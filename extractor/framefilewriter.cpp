#include "extractor/framefilewriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "extractor/bmpwriter.h"
#include "io/file.h"

namespace kelvado {

namespace {

// Writers beyond this many gain little, in tmpfs or on ext4, and hold more
// frames (bench/extract_vs_ffmpeg.sh with EXTRACT_WRITERS, 1000 raw frames of
// 640 x 480 against ffmpeg writing them: 1, 2, 4, 8 writers took 0.94, 0.39,
// 0.29, 0.21 x its time in tmpfs, 0.70, 0.34, 0.21, 0.27 x on the disk; a
// 1920 x 1080 H.264 clip gained nothing beyond 4).
constexpr int kMaxWriters = 4;
// Slots beyond one a writer: frames the caller hands over while every writer
// is busy, and room for a frame that takes longer than those after it.
constexpr int kSpareSlots = 2;

const std::uint8_t* PixelsOf(const platform::PackedFrame& frame) {
    return frame.Bytes().data() + frame.Header()->biSize;
}

}  // namespace

int FrameFileWriters() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(kMaxWriters, cores);
}

FrameFileWriter::FrameFileWriter(std::string prefix, int threads, std::string clip)
    : prefix_(std::move(prefix)), clip_(std::move(clip)) {
    if (threads < 1) {
        inTurn_ = true;
        return;
    }
    slots_.resize(static_cast<std::size_t>(threads + kSpareSlots));
    try {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // No threads to spare: the frames are written here.
        Join();
        inTurn_ = true;
    }
}

FrameFileWriter::~FrameFileWriter() {
    if (!ended_)
        Stop();
    else
        Join();
}

void FrameFileWriter::Join() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    filled_.notify_all();
    turn_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

bool FrameFileWriter::Write(std::int32_t number, platform::PackedFrame& frame) {
    if (ended_) return false;
    if (inTurn_) return WriteHere(number, frame);
    std::unique_lock lock(mutex_);
    if (!started_) {
        started_ = true;
        next_ = frontier_ = number;
    }
    Slot& slot = SlotOf(number);
    done_.wait(lock, [&] { return slot.state == State::kFree || failed_; });
    if (failed_) {
        lock.unlock();
        return WriteOnFromFailure() && WriteHere(number, frame);
    }
    slot.frame.Swap(frame);
    slot.number = number;
    slot.state = State::kFilled;
    slot.created = false;
    ++next_;
    lock.unlock();
    filled_.notify_one();
    return true;
}

bool FrameFileWriter::Finish() {
    if (ended_) return !failedOut_;
    if (!inTurn_) {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return frontier_ == next_ || failed_; });
        const bool failed = failed_.has_value();
        lock.unlock();
        if (failed && !WriteOnFromFailure()) return false;
        Join();
    }
    ended_ = true;
    return true;
}

std::int64_t FrameFileWriter::Stop() {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        turn_.notify_all();
        done_.wait(lock, [&] { return writing_ == 0; });
    }
    Join();
    for (Slot& slot : slots_) {
        if (slot.state != State::kFree && slot.created)
            ::unlink(FrameFileName(prefix_, static_cast<std::int32_t>(slot.number)).c_str());
        slot.state = State::kFree;
        slot.created = false;
    }
    ended_ = true;
    return frontier_;
}

void FrameFileWriter::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        Slot* slot = nullptr;
        filled_.wait(lock, [&] {
            if (quit_) return true;
            if (stopping_) return false;
            // The earliest frame first, and none after a failed one.
            for (Slot& candidate : slots_)
                if (candidate.state == State::kFilled &&
                    (!failed_ || candidate.number < *failed_) &&
                    (slot == nullptr || candidate.number < slot->number))
                    slot = &candidate;
            return slot != nullptr;
        });
        if (quit_) return;
        slot->state = State::kWriting;
        ++writing_;
        const bool written = WriteSlot(*slot, lock);
        --writing_;
        if (slot->state == State::kWriting) {
            if (written) {
                slot->state = State::kWritten;
                while (frontier_ < next_ && SlotOf(frontier_).state == State::kWritten) {
                    SlotOf(frontier_).state = State::kFree;
                    ++frontier_;
                }
            } else {
                slot->state = State::kFailed;
                if (!failed_ || slot->number < *failed_) failed_ = slot->number;
            }
            turn_.notify_all();
        }
        done_.notify_one();
    }
}

bool FrameFileWriter::WriteSlot(Slot& slot, std::unique_lock<std::mutex>& lock) {
    const std::int64_t number = slot.number;
    const std::string name = FrameFileName(prefix_, static_cast<std::int32_t>(number));
    lock.unlock();
    platform::File file;
    const bool created = file.OpenNew(name);
    bool opened = created;
    if (!created && errno == EEXIST) {
        // A file of an earlier run, or a link: replaced only in its turn, so
        // that a run that fails before it leaves it as it was.
        lock.lock();
        turn_.wait(lock, [&] {
            return frontier_ == number || (failed_ && number > *failed_) || stopping_ || quit_;
        });
        if (frontier_ != number) {
            slot.state = State::kFilled;  // left to whoever writes on from the failure
            return false;
        }
        lock.unlock();
        opened = (clip_.empty() || !platform::SameFile(name, clip_)) && file.Open(name);
    }
    bool written = false;
    if (opened) {
        try {
            WriteFrameBmp(file, PixelsOf(slot.frame), slot.frame.Header());
            written = true;
        } catch (...) {
            // Written again in turn, where the failure is reported.
        }
    }
    lock.lock();
    slot.created = created;
    return written;
}

bool FrameFileWriter::WriteOnFromFailure() {
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return frontier_ == *failed_ && writing_ == 0; });
    }
    Join();
    inTurn_ = true;
    // The disk as a run in frame order finds it when it comes to the failed
    // frame: nothing made for that frame or any after it.
    for (Slot& slot : slots_) {
        if (slot.state != State::kFree && slot.created)
            ::unlink(FrameFileName(prefix_, static_cast<std::int32_t>(slot.number)).c_str());
        slot.created = false;
    }
    const std::int64_t end = next_;
    for (std::int64_t number = frontier_; number < end; ++number) {
        Slot& slot = SlotOf(number);
        if (!WriteHere(number, slot.frame)) return false;
        slot.state = State::kFree;
    }
    return true;
}

bool FrameFileWriter::WriteHere(std::int64_t number, const platform::PackedFrame& frame) {
    const auto frameNumber = static_cast<std::int32_t>(number);
    const auto fail = [&] {
        failure_.frame = frameNumber;
        ended_ = failedOut_ = true;
    };
    if (!clip_.empty() && platform::SameFile(FrameFileName(prefix_, frameNumber), clip_)) {
        fail();
        failure_.isClip = true;
        return false;
    }
    try {
        if (!WriteFrameBmp(prefix_, PixelsOf(frame), frame.Header(), frameNumber)) {
            failure_.osError = errno;
            fail();
            return false;
        }
    } catch (...) {
        fail();
        throw;
    }
    frontier_ = next_ = number + 1;
    return true;
}

}  // namespace kelvado
