#include "io/backgroundread.h"

#include <sys/uio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include "io/transfer.h"

namespace platform {

namespace {

constexpr std::size_t kMaxSpares = 2;
constexpr std::size_t kMaxSpareBytes = std::size_t{64} << 20;
// A part is read in pieces of this many bytes, and a read given up stops
// between two of them.
constexpr std::int64_t kPieceBytes = 64 * 1024;
// How long after its start the thread takes a read up. One given up sooner
// (in a conversion run the next file's load gives the last one up within
// microseconds) costs no reading at all, and one asked for sooner is read by
// whoever asks; so the rest of a file is read at most this long after its load.
constexpr std::chrono::microseconds kTakenAfter{1000};

struct Spares {
    std::mutex lock;
    std::vector<ByteBuffer> buffers;
};

// Never destroyed: images give their buffers back while the program ends too.
Spares& TheSpares() {
    static Spares* const spares = new Spares;
    return *spares;
}

}  // namespace

// The thread that reads the parts, one read after another in the order they
// were started. Never destroyed, like the spares: an image may give its read up
// while the program ends.
class BackgroundReader {
  public:
    static BackgroundReader& Instance() {
        static BackgroundReader* const reader = new BackgroundReader;
        return *reader;
    }

    void Queue(std::shared_ptr<BackgroundRead> read) {
        bool wasEmpty = false;
        {
            const std::lock_guard guard(lock);
            wasEmpty = queue_.empty();
            queue_.push_back(std::move(read));
        }
        // The thread waits for the queue's first read to be due, and for no
        // other.
        if (wasEmpty) work_.notify_one();
    }

    // Takes `read` out of the queue, before it has started.
    void Unqueue(const BackgroundRead* read) {
        std::erase_if(queue_, [read](const auto& queued) { return queued.get() == read; });
    }

    std::mutex lock;
    std::condition_variable done;  // a read has ended

  private:
    BackgroundReader() {
        std::thread([this] { Run(); }).detach();
    }

    void Run() {
        std::unique_lock guard(lock);
        for (;;) {
            work_.wait(guard, [this] { return !queue_.empty(); });
            const auto due = queue_.front()->started_ + kTakenAfter;
            if (std::chrono::steady_clock::now() < due) {
                // The first read may be given up or taken meanwhile: look again then.
                work_.wait_until(guard, due);
                continue;
            }
            const std::shared_ptr<BackgroundRead> read = std::move(queue_.front());
            queue_.pop_front();
            read->state_ = BackgroundRead::State::kReading;
            guard.unlock();
            read->ReadParts();
            guard.lock();
            if (read->stop_) {
                read->state_ = BackgroundRead::State::kAbandoned;
                KeepSpare(std::move(read->orphan_));
            } else {
                read->state_ = BackgroundRead::State::kDone;
            }
            done.notify_all();
        }
    }

    std::condition_variable work_;  // a read is queued
    std::deque<std::shared_ptr<BackgroundRead>> queue_;
};

ByteBuffer TakeSpare() {
    Spares& spares = TheSpares();
    const std::lock_guard guard(spares.lock);
    if (spares.buffers.empty()) return {};
    const auto largest =
        std::max_element(spares.buffers.begin(), spares.buffers.end(),
                         [](const ByteBuffer& a, const ByteBuffer& b) { return a.size < b.size; });
    ByteBuffer buffer = std::move(*largest);
    spares.buffers.erase(largest);
    return buffer;
}

void KeepSpare(ByteBuffer buffer) {
    if (!buffer.bytes || buffer.size > kMaxSpareBytes) return;
    ByteBuffer dropped;  // freed once the lock is released
    Spares& spares = TheSpares();
    const std::lock_guard guard(spares.lock);
    spares.buffers.push_back(std::move(buffer));
    if (spares.buffers.size() > kMaxSpares) {
        const auto smallest = std::min_element(
            spares.buffers.begin(), spares.buffers.end(),
            [](const ByteBuffer& a, const ByteBuffer& b) { return a.size < b.size; });
        dropped = std::move(*smallest);
        spares.buffers.erase(smallest);
    }
}

BackgroundRead::BackgroundRead(UniqueFd file, std::vector<FilePart> parts)
    : file_(std::move(file)),
      parts_(std::move(parts)),
      got_(parts_.size(), 0),
      started_(std::chrono::steady_clock::now()) {}

std::shared_ptr<BackgroundRead> BackgroundRead::Start(UniqueFd file, std::vector<FilePart> parts) {
    auto read = std::make_shared<BackgroundRead>(std::move(file), std::move(parts));
    BackgroundReader::Instance().Queue(read);
    return read;
}

std::span<const std::int64_t> BackgroundRead::Wait() {
    BackgroundReader& reader = BackgroundReader::Instance();
    std::unique_lock guard(reader.lock);
    if (state_ == State::kQueued) {
        // Behind other reads: this one is read here rather than after them.
        reader.Unqueue(this);
        state_ = State::kReading;
        guard.unlock();
        ReadParts();
        guard.lock();
        state_ = State::kDone;
    }
    reader.done.wait(guard, [this] { return state_ == State::kDone; });
    return got_;
}

void BackgroundRead::Abandon(ByteBuffer buffer) {
    BackgroundReader& reader = BackgroundReader::Instance();
    const std::lock_guard guard(reader.lock);
    switch (state_) {
        case State::kQueued:
            reader.Unqueue(this);
            state_ = State::kAbandoned;
            KeepSpare(std::move(buffer));
            break;
        case State::kReading:
            stop_ = true;
            orphan_ = std::move(buffer);
            break;
        case State::kDone:
        case State::kAbandoned:
            KeepSpare(std::move(buffer));
            break;
    }
}

void BackgroundRead::ReadParts() {
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const FilePart& part = parts_[i];
        std::int64_t& got = got_[i];
        while (got < part.count && !stop_.load(std::memory_order_relaxed)) {
            const TransferResult result = ReadFully(
                file_.Get(), part.at + got,
                std::span(part.out + got,
                          static_cast<std::size_t>(std::min(kPieceBytes, part.count - got))));
            got += static_cast<std::int64_t>(result.moved);
            // The file ends here, or cannot be read on.
            if (!result.complete) break;
        }
    }
    file_.Reset();
}

}  // namespace platform
