#include "animation/c64program.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "animation/c64/cartridgeplayer.h"
#include "animation/c64/programplayer.h"
#include "converter/grabber.h"
#include "io/systemreason.h"
#include "io/transfer.h"
#include "io/uniquefd.h"

namespace animation {

namespace {

using Kind = AnimationError::Kind;
using c64::kCartridgePlayer;
using c64::kProgramPlayer;
using platform::SystemReason;

// The stream's codes, as the player's source defines them.
constexpr std::uint8_t kEnd = c64::kProgramOpEnd;    // end of a frame
constexpr std::uint8_t kSkip = c64::kProgramOpSkip;  // kSkip - 1 + n: skip n bytes
constexpr std::uint8_t kFill = c64::kProgramOpFill;  // kFill - 2 + n: one byte n times
constexpr std::uint8_t kBank = c64::kProgramOpBank;  // on at the next bank
constexpr std::uint8_t kLoop = c64::kProgramOpLoop;  // back to frame 0
constexpr int kMaxCopy = kSkip - 1;                  // 1 + n: copy the next n bytes
constexpr int kMaxSkip = kFill - kSkip;
constexpr int kMaxFill = kBank - 1 - (kFill - 2);
// Two ways to code a frame: the shortest, and (for a frame that would decode
// too slowly) the fastest, never slower than copying every changed byte. A copy
// goes on over up to `bridge` unchanged bytes rather than end there (a skip
// and a new copy code take 2 bytes and some 120 cycles, a byte copied 1 byte
// and 14 cycles), and equal bytes become a fill from `fill` of them on (two
// are as short copied; a fill is faster than copying from 16 on).
struct Coding {
    int bridge;
    int fill;
};
constexpr Coding kShortest{2, 3};
constexpr Coding kFastest{8, 16};
static_assert(kEnd == 0 && kMaxCopy == 127 && kMaxSkip == 64 && kMaxFill == 63);

// The rate: each field adds the frames per second times 100 to an
// accumulator, and a frame is due when it reaches kRateDue.
constexpr int kRateDue = c64::kProgramRateDue;
static_assert(kRateDue == 50 * 100, "50 fields a second, in hundredths");

// The program file: a load address, then the bytes from $0801 on; the data may
// reach the first of the two frame buffers.
constexpr int kLoadAddress = 0x0801;
constexpr std::size_t kLoadAddressBytes = 2;
static_assert(kProgramPlayer[0] == (kLoadAddress & 0xff) && kProgramPlayer[1] == kLoadAddress >> 8);
static_assert(c64::kProgramDataStart == kLoadAddress + sizeof(kProgramPlayer) - kLoadAddressBytes,
              "the data follows the code");
constexpr std::size_t kProgramLimit = kLoadAddressBytes + (c64::kProgramBuffer0 - kLoadAddress);

// The cartridge: banks of 16 KB seen at $8000-$BFFF; bank 0 holds the code
// from its start and the boot code at its end.
constexpr int kBanks = 64;
constexpr std::size_t kBankSize = c64::kCartridgeCartWindowEnd - c64::kCartridgeCartWindow;
constexpr std::size_t kChipSize = kBankSize / 2;  // ROML at $8000, ROMH at $A000
static_assert(sizeof(kCartridgePlayer) == kBankSize);
constexpr std::size_t kBank0Data = c64::kCartridgeCartData - c64::kCartridgeCartWindow;
constexpr std::size_t kBank0End = c64::kCartridgeBootRom - c64::kCartridgeCartWindow;

// The rate's two bytes, little-endian, before the stream.
constexpr std::size_t kHeaderBytes = 2;

// Screen bytes of a frame: each half's first 1000, 40 x 25; the rest of each
// 1024 is never shown (and holds the sprite pointers).
constexpr int kShownBytes = tessaro::kGridColumns / 2 * (tessaro::kGridRows / 2);
bool Shown(int offset) {
    return offset % tessaro::kHalfSize < kShownBytes;
}

// Bytes of the code that starts with `code`.
std::size_t CodeLength(std::uint8_t code) {
    if (code == kEnd || code >= kBank || (code >= kSkip && code < kFill)) return 1;
    if (code >= kFill) return 2;
    return 1 + std::size_t{code};
}

// Where the stream goes: after the program's code up to its memory's end, or
// from bank to bank of the cartridge. A code never crosses a bank: the place
// of a bank code stays free after every code.
class StreamWriter {
  public:
    explicit StreamWriter(C64Medium medium) : medium_(medium) {
        if (medium_ == C64Medium::kProgram) {
            bytes_.assign(std::begin(kProgramPlayer), std::end(kProgramPlayer));
            limit_ = kProgramLimit;
        } else {
            bytes_.assign(std::begin(kCartridgePlayer), std::end(kCartridgePlayer));
            bytes_.resize(kBank0Data);
            limit_ = kBank0End;
        }
    }

    // Puts the codes of one frame (or of the header), whole: false when they
    // do not fit.
    bool Put(std::span<const std::uint8_t> codes, bool header = false) {
        for (std::size_t at = 0; at < codes.size();) {
            const std::size_t length = header ? codes.size() : CodeLength(codes[at]);
            if (!Place(codes.subspan(at, length))) return false;
            at += length;
        }
        return true;
    }

    // The whole file.
    std::vector<std::uint8_t> File() const {
        if (medium_ == C64Medium::kProgram) return bytes_;
        return CartridgeFile();
    }

  private:
    bool Place(std::span<const std::uint8_t> code) {
        const std::size_t room = medium_ == C64Medium::kCartridge ? 1 : 0;  // the bank code
        if (bytes_.size() + code.size() + room > limit_) {
            if (medium_ == C64Medium::kProgram || bank_ + 1 == kBanks) return false;
            bytes_.push_back(kBank);
            ++bank_;
            bytes_.resize(static_cast<std::size_t>(bank_) * kBankSize, 0xff);
            limit_ = bytes_.size() + kBankSize;
        }
        bytes_.insert(bytes_.end(), code.begin(), code.end());
        return true;
    }

    // The .crt file: a 64-byte header, then a CHIP packet for each 8 KB
    // of the banks used (big-endian numbers throughout).
    std::vector<std::uint8_t> CartridgeFile() const {
        std::vector<std::uint8_t> file;
        const auto put16 = [&file](unsigned value) {
            file.push_back(static_cast<std::uint8_t>(value >> 8));
            file.push_back(static_cast<std::uint8_t>(value));
        };
        const auto put32 = [&](std::uint32_t value) {
            put16(value >> 16);
            put16(value & 0xffff);
        };
        const auto putText = [&file](const char* text, std::size_t size) {
            const std::size_t length = std::strlen(text);
            for (std::size_t i = 0; i < size; ++i)
                file.push_back(i < length ? static_cast<std::uint8_t>(text[i]) : 0);
        };
        constexpr std::uint32_t kHeaderLength = 0x40;
        constexpr unsigned kVersion = 0x0100;
        constexpr unsigned kEasyFlash = 32;  // hardware type
        constexpr unsigned kFlashChip = 2;
        constexpr std::uint32_t kChipHeader = 0x10;
        putText("C64 CARTRIDGE   ", 16);
        put32(kHeaderLength);
        put16(kVersion);
        put16(kEasyFlash);
        file.push_back(1);  // EXROM inactive and GAME active: Ultimax mode at reset
        file.push_back(0);
        putText("", 6);
        putText("C64ANIM", 32);
        // Bank 0's boot code at its end; the rest of each bank erased flash.
        std::vector<std::uint8_t> banks = bytes_;
        if (bank_ == 0) banks.resize(kBank0End, 0xff);
        banks.resize(static_cast<std::size_t>(bank_ + 1) * kBankSize, 0xff);
        std::copy(std::begin(kCartridgePlayer) + kBank0End, std::end(kCartridgePlayer),
                  banks.begin() + kBank0End);
        for (int bank = 0; bank <= bank_; ++bank) {
            for (unsigned chip = 0; chip < 2; ++chip) {
                putText("CHIP", 4);
                put32(kChipHeader + kChipSize);
                put16(kFlashChip);
                put16(static_cast<unsigned>(bank));
                put16(static_cast<unsigned>(c64::kCartridgeCartWindow + chip * kChipSize));
                put16(kChipSize);
                const auto from = banks.begin() +
                                  static_cast<std::ptrdiff_t>(bank * kBankSize + chip * kChipSize);
                file.insert(file.end(), from, from + kChipSize);
            }
        }
        return file;
    }

    C64Medium medium_;
    std::vector<std::uint8_t> bytes_;  // the file's bytes so far (of a cartridge: its banks)
    std::size_t limit_ = 0;            // where the current bank or the memory ends
    int bank_ = 0;
};

// The frames of an export, read as the stream needs them: each frame is read
// against the one two before, and the loop comes back to the last two.
class FrameWindow {
  public:
    explicit FrameWindow(const FrameReader& read) : read_(read) {}

    const FrameBytes& Get(std::int64_t index) {
        for (Entry& entry : entries_)
            if (entry.index == index) return entry.frame;
        Entry& entry = entries_[next_++ % entries_.size()];
        read_(index, entry.frame);
        entry.index = index;
        return entry.frame;
    }

  private:
    struct Entry {
        std::int64_t index = -1;
        FrameBytes frame{};
    };
    const FrameReader& read_;
    std::array<Entry, 4> entries_;
    std::size_t next_ = 0;
};

int RateStep(double fps) {
    return static_cast<int>(std::lround(fps * 100));
}

// The file for the first `count` frames, or none when they do not fit.
std::optional<std::vector<std::uint8_t>> Build(
    C64Medium medium, std::int64_t count, double fps, FrameWindow& frames,
    const std::function<void(std::int64_t done)>& progress) {
    StreamWriter writer(medium);
    const int step = RateStep(fps);
    const std::uint8_t header[kHeaderBytes] = {static_cast<std::uint8_t>(step & 0xff),
                                               static_cast<std::uint8_t>(step >> 8)};
    if (!writer.Put(header, true)) return std::nullopt;
    // The last frame against black buffers, and the one before it against the
    // last: the buffers then hold what frames 0 and 1 are coded against.
    const FrameBytes black{};
    const auto frame = [&](std::int64_t n) -> const FrameBytes& {
        return frames.Get(((n % count) + count) % count);
    };
    if (!writer.Put(EncodeFrame(black, frame(count - 1)))) return std::nullopt;
    if (!writer.Put(EncodeFrame(frame(count - 1), frame(count - 2)))) return std::nullopt;
    // A frame is shown for at least this many fields: its decoding's time.
    const std::int64_t cycles =
        static_cast<std::int64_t>(kRateDue / step) * DecoderCyclesPerField();
    for (std::int64_t n = 0; n < count; ++n) {
        const FrameBytes before = frame(n - 2);
        if (!writer.Put(EncodeFrame(before, frame(n), cycles))) return std::nullopt;
        if (progress) progress(n + 1);
    }
    const std::uint8_t loop[] = {kLoop};
    if (!writer.Put(loop)) return std::nullopt;
    return writer.File();
}

// The codes of `frame` over `previous`, coded the given way.
std::vector<std::uint8_t> Encode(const FrameBytes& previous, const FrameBytes& frame,
                                 Coding coding) {
    std::vector<std::uint8_t> codes;
    const int size = static_cast<int>(frame.size());
    const auto changed = [&](int at) {
        return at < size && Shown(at) && frame[at] != previous[at];
    };
    // Bytes from `at` equal to frame[at], on the screen, up to `most`.
    const auto repeats = [&](int at, int most) {
        int n = 1;
        while (n < most && at + n < size && Shown(at + n) && frame[at + n] == frame[at]) ++n;
        return n;
    };
    int at = 0;
    while (true) {
        int next = at;
        while (next < size && !changed(next)) ++next;
        if (next == size) break;
        // A few unchanged bytes are copied with the changes after them.
        if (next - at <= coding.bridge) next = at;
        for (int skip = next - at; skip > 0; skip -= kMaxSkip)
            codes.push_back(static_cast<std::uint8_t>(kSkip - 1 + std::min(skip, kMaxSkip)));
        at = next;
        if (const int n = repeats(at, kMaxFill); n >= coding.fill) {
            codes.push_back(static_cast<std::uint8_t>(kFill - 2 + n));
            codes.push_back(frame[at]);
            at += n;
            continue;
        }
        // Copy up to a longer run of unchanged bytes, or a run worth a fill.
        int end = at;
        while (end < size && Shown(end) && end - at < kMaxCopy) {
            if (!changed(end)) {
                int gap = 1;
                while (gap <= coding.bridge && end + gap < size && Shown(end + gap) &&
                       !changed(end + gap))
                    ++gap;
                if (gap > coding.bridge || !changed(end + gap) || end + gap - at >= kMaxCopy) break;
                end += gap;
                continue;
            }
            if (repeats(end, coding.fill) >= coding.fill) break;
            ++end;
        }
        codes.push_back(static_cast<std::uint8_t>(end - at));
        codes.insert(codes.end(), frame.begin() + at, frame.begin() + end);
        at = end;
    }
    codes.push_back(kEnd);
    return codes;
}

std::string Frames(std::int64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

}  // namespace

std::vector<std::uint8_t> EncodeFrame(const FrameBytes& previous, const FrameBytes& frame,
                                      std::int64_t cycles) {
    std::vector<std::uint8_t> codes = Encode(previous, frame, kShortest);
    if (DecodeCycles(codes) > cycles) codes = Encode(previous, frame, kFastest);
    return codes;
}

std::int64_t DecodeCycles(std::span<const std::uint8_t> codes) {
    // The longest way through each code of the decoder (every page crossed,
    // every carry taken), as the player's source counts them.
    constexpr std::int64_t kFrameCall = 43;  // main's loop, jsr decode, its set-up
    constexpr std::int64_t kFrameEnd = 31;   // the end code, and rts
    constexpr std::int64_t kCopy = 69;       // a copy code ...
    constexpr std::int64_t kCopyByte = 14;   // ... and each byte it copies
    constexpr std::int64_t kSkipCode = 48;   // a skip code
    constexpr std::int64_t kFillCode = 90;   // a fill code ...
    constexpr std::int64_t kFillByte = 8;    // ... and each byte it writes
    constexpr std::int64_t kJumpCode = 51;   // a bank or loop code
    std::int64_t cycles = kFrameCall;
    for (std::size_t at = 0; at < codes.size(); at += CodeLength(codes[at])) {
        const std::uint8_t code = codes[at];
        if (code == kEnd) {
            cycles += kFrameEnd;
        } else if (code < kSkip) {
            cycles += kCopy + kCopyByte * code;
        } else if (code < kFill) {
            cycles += kSkipCode;
        } else if (code < kBank) {
            cycles += kFillCode + kFillByte * (code - (kFill - 2));
        } else {
            cycles += kJumpCode;
        }
    }
    return cycles;
}

std::int64_t DecoderCyclesPerField() {
    constexpr std::int64_t kField = 312 * 63;
    constexpr std::int64_t kRows = 25;
    constexpr std::int64_t kBadLine = 43;     // a row's own bad line: cycles 12-54
    constexpr std::int64_t kForcedLine = 40;  // the forced one: cycles 15-54
    // An NMI: 7 cycles to enter, 7 of the KERNAL's entry, the handler's 49 up
    // to its write on cycle 14 and 47 after the bad line; the field's work
    // (60) and the row after it (40) once a field.
    constexpr std::int64_t kNmi = 7 + 7 + 49 + 47;
    constexpr std::int64_t kFieldWork = 60 + 40 + kNmi;
    return kField - kRows * (kBadLine + kForcedLine + kNmi) - kFieldWork;
}

std::vector<std::uint8_t> BuildC64File(C64Medium medium, std::int64_t count, double fps,
                                       const FrameReader& read,
                                       const std::function<void(std::int64_t done)>& progress) {
    FrameWindow frames(read);
    if (auto file = Build(medium, count, fps, frames, progress)) return std::move(*file);
    // The most frames from the first on that still fit.
    std::int64_t fit = 0;
    for (std::int64_t low = 1, high = count - 1; low <= high;) {
        const std::int64_t middle = low + (high - low) / 2;
        if (Build(medium, middle, fps, frames, {})) {
            fit = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    const std::string kept =
        fit == 0 ? "none of them do"
                 : (fit == 1 ? "only the first does" : "the first " + std::to_string(fit) + " do");
    if (medium == C64Medium::kProgram) {
        throw AnimationError(
            Kind::kOutput, {},
            "The " + Frames(count) + " do not fit in a C64 program (" +
                std::to_string((kProgramLimit - sizeof(kProgramPlayer)) / 1024) +
                " KB for the frames): " + kept +
                ". Export fewer frames, or a cartridge image (.crt), which holds 1 MB");
    }
    throw AnimationError(Kind::kOutput, {},
                         "The " + Frames(count) + " do not fit in an EasyFlash cartridge (1 MB): " +
                             kept + ". Export fewer frames");
}

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    static std::atomic<unsigned> serial{0};
    std::string temporary;
    platform::UniqueFd file;
    for (int attempt = 0; !file; ++attempt) {
        temporary = path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        file.Reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file && (errno != EEXIST || attempt == 100))
            throw AnimationError(Kind::kOutput, path, "Cannot create file " + SystemReason(errno));
    }
    int error = platform::WriteFully(file.Get(), bytes);
    if (error == 0 && file.Close() != 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw AnimationError(Kind::kOutput, path, "Cannot write " + SystemReason(error));
    }
}

}  // namespace animation
