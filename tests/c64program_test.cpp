// The C64 program and cartridge files, read back by a decoder written here
// from the stream's description (not the exporter's code): the codes of each
// frame give the frame over the one two before; a whole file played as the
// player plays it (the two frames before the first, the two buffers, the loop,
// the cartridge's banks) shows the animation's frames in order, twice round.
// The files' layouts, the frames that do not fit, and that nothing
// half-written is left.
#include "animation/c64program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "animation/c64/cartridgeplayer.h"
#include "animation/c64/programplayer.h"
#include "animation/exporter.h"
#include "tests/support/anifixture.h"
#include "tests/support/smallfs.h"

namespace {

namespace fs = std::filesystem;
using animation::AniFile;
using animation::AnimationError;
using animation::C64Medium;
using animation::FrameBytes;
using testing_support::DrawnFrame;
using testing_support::NoiseFrame;
using testing_support::PackFrame;

constexpr std::size_t kHalf = 1024;
constexpr std::size_t kShown = 1000;  // of each half, the bytes on the screen

bool Shown(std::size_t at) {
    return at % kHalf < kShown;
}

// Equal on the screen: the first 1000 bytes of each half.
bool SameScreen(const FrameBytes& a, const FrameBytes& b) {
    for (std::size_t at = 0; at < a.size(); ++at)
        if (Shown(at) && a[at] != b[at]) return false;
    return true;
}

// The stream as the player reads it: the next byte, and where banks end.
class Reader {
  public:
    // A program file: the stream after the player's bytes.
    explicit Reader(const std::vector<std::uint8_t>& program)
        : banks_{program}, at_(sizeof(animation::c64::kProgramPlayer)) {}
    // A cartridge: its banks, the stream from the end of the code in bank 0.
    Reader(std::vector<std::vector<std::uint8_t>> banks, std::size_t start)
        : banks_(std::move(banks)), at_(start) {}

    std::uint8_t Next() {
        if (at_ >= banks_[bank_].size()) throw std::runtime_error("the stream runs off its bank");
        return banks_[bank_][at_++];
    }
    void NextBank() {
        ++bank_;
        at_ = 0;
        if (bank_ >= banks_.size()) throw std::runtime_error("no bank after the last");
    }
    std::pair<std::size_t, std::size_t> Place() const { return {bank_, at_}; }
    void Seek(std::pair<std::size_t, std::size_t> place) { std::tie(bank_, at_) = place; }

  private:
    std::vector<std::vector<std::uint8_t>> banks_;
    std::size_t bank_ = 0;
    std::size_t at_ = 0;
};

// Decodes one frame's codes into `buffer`; at the stream's end code it goes on
// from `loop`. Throws on a code that writes outside the frame.
void DecodeFrame(Reader& stream, FrameBytes& buffer, std::pair<std::size_t, std::size_t> loop) {
    std::size_t at = 0;
    const auto put = [&](std::uint8_t byte) {
        if (at >= buffer.size() || !Shown(at))
            throw std::runtime_error("a write off the screen at " + std::to_string(at));
        buffer[at++] = byte;
    };
    while (true) {
        const std::uint8_t code = stream.Next();
        if (code == 0) return;
        if (code <= 0x7f) {
            for (int n = 0; n < code; ++n) put(stream.Next());
        } else if (code <= 0xbf) {
            at += code - 0x7fu;
        } else if (code <= 0xfd) {
            const std::uint8_t byte = stream.Next();
            for (int n = 0; n < code - 0xbe; ++n) put(byte);
        } else if (code == 0xfe) {
            stream.NextBank();
        } else {
            stream.Seek(loop);
        }
    }
}

// The frames the player shows, in order, `count` of them, and the rate's
// hundredths from the header.
std::vector<FrameBytes> Play(Reader stream, std::size_t count, int& rate) {
    rate = stream.Next();
    rate |= stream.Next() << 8;
    std::array<FrameBytes, 2> buffers{};
    DecodeFrame(stream, buffers[1], {});
    buffers[0] = buffers[1];
    DecodeFrame(stream, buffers[0], {});
    const auto loop = stream.Place();
    std::vector<FrameBytes> shown;
    for (std::size_t n = 0; n < count; ++n) {
        DecodeFrame(stream, buffers[n % 2], loop);
        shown.push_back(buffers[n % 2]);
    }
    return shown;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned Big16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return unsigned{bytes[at]} << 8 | bytes[at + 1];
}

// The banks of a .crt file, checked against the format as it goes: its
// header (EasyFlash, Ultimax at reset) and a ROML and a ROMH chip a bank.
std::vector<std::vector<std::uint8_t>> CartridgeBanks(const std::vector<std::uint8_t>& file) {
    EXPECT_EQ(std::string(file.begin(), file.begin() + 16), "C64 CARTRIDGE   ");
    EXPECT_EQ(Big16(file, 0x14), 0x0100u);  // version
    EXPECT_EQ(Big16(file, 0x16), 32u);      // EasyFlash
    EXPECT_EQ(file[0x18], 1);               // EXROM inactive
    EXPECT_EQ(file[0x19], 0);               // GAME active
    std::vector<std::vector<std::uint8_t>> banks;
    for (std::size_t at = 0x40; at < file.size();) {
        EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                              file.begin() + static_cast<std::ptrdiff_t>(at) + 4),
                  "CHIP");
        const unsigned bank = Big16(file, at + 10);
        const unsigned address = Big16(file, at + 12);
        const unsigned size = Big16(file, at + 14);
        EXPECT_EQ(size, 0x2000u);
        EXPECT_EQ(Big16(file, at + 6), 0x2010u);  // the packet's length, low half
        if (bank >= banks.size()) banks.resize(bank + 1, std::vector<std::uint8_t>(0x4000, 0));
        EXPECT_TRUE(address == 0x8000 || address == 0xa000);
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at + 16), size,
                    banks[bank].begin() + (address - 0x8000));
        at += 16 + size;
    }
    return banks;
}

class C64ProgramTest : public testing::Test {
  protected:
    // Exports `frames` to `name` at `fps`; the error, if the export fails.
    std::optional<AnimationError> Export(const std::vector<FrameBytes>& frames,
                                         const std::string& name, double fps = 25) {
        testing_support::WriteAni(dir_ / "in.ani", frames);
        animation::ExportSettings settings;
        settings.fps = fps;
        try {
            animation::Export(AniFile((dir_ / "in.ani").string()), (dir_ / name).string(),
                              settings);
        } catch (const AnimationError& error) {
            return error;
        }
        return std::nullopt;
    }

    // The frames the exported file shows, `count` of them from the first.
    std::vector<FrameBytes> Shows(const std::string& name, std::size_t count, int& rate) {
        const std::vector<std::uint8_t> file = ReadBytes(dir_ / name);
        if (name.ends_with(".prg")) {
            EXPECT_TRUE(std::equal(std::begin(animation::c64::kProgramPlayer),
                                   std::end(animation::c64::kProgramPlayer), file.begin()));
            // Loaded at $0801, it must end before the buffers at $C000.
            EXPECT_LE(file.size() - 2 + 0x0801, 0xc000u);
            return Play(Reader(file), count, rate);
        }
        std::vector<std::vector<std::uint8_t>> banks = CartridgeBanks(file);
        const auto& player = animation::c64::kCartridgePlayer;
        const std::size_t code = animation::c64::kCartridgeCartData - 0x8000;
        const std::size_t boot = animation::c64::kCartridgeBootRom - 0x8000;
        EXPECT_TRUE(std::equal(player, player + code, banks[0].begin()));  // the code
        EXPECT_TRUE(std::equal(player + boot, std::end(player), banks[0].begin() + boot));
        banks[0].resize(boot);  // the stream never reads the boot code
        return Play(Reader(banks, code), count, rate);
    }

    const testing_support::ScratchDir scratch_{TEST_BINARY_DIR};
    const fs::path dir_ = scratch_.Path();
};

TEST(C64Encoding, EachFrameIsItsCodesOverThePreviousOne) {
    FrameBytes padded = DrawnFrame(0);
    std::fill(padded.begin() + kShown, padded.begin() + kHalf, 0x55);  // never shown
    const FrameBytes black{};
    const FrameBytes grey = PackFrame([](int, int) { return 12; });
    const FrameBytes last = PackFrame([](int x, int y) { return x == 79 && y == 49 ? 1 : 0; });
    // Runs of three equal bytes between single ones: the most fills a frame
    // can have, slower to decode than copying.
    const FrameBytes threes = PackFrame([](int x, int y) { return (x / 2) % 4 == 3 ? y % 16 : 5; });
    const struct {
        const char* name;
        FrameBytes previous;
        FrameBytes frame;
    } cases[] = {
        {"unchanged", DrawnFrame(3), DrawnFrame(3)},
        {"noise over black", black, NoiseFrame(1)},
        {"noise over noise", NoiseFrame(1), NoiseFrame(2)},
        {"a ball moved", DrawnFrame(1), DrawnFrame(2)},
        {"one colour over black: fills", black, grey},
        {"black over one colour", grey, black},
        {"only the last cell", black, last},
        {"only the hidden bytes differ", DrawnFrame(0), padded},
        {"runs of three over noise", NoiseFrame(3), threes},
    };
    // Two fields' time: every frame decodes in it, at 25 frames a second.
    const std::int64_t twoFields = 2 * animation::DecoderCyclesPerField();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> codes = animation::EncodeFrame(c.previous, c.frame);
        FrameBytes buffer = c.previous;
        std::vector<std::uint8_t> stream = codes;
        Reader reader(std::vector<std::vector<std::uint8_t>>{stream}, 0);
        DecodeFrame(reader, buffer, {});
        EXPECT_EQ(reader.Place().second, codes.size()) << "codes after the end code";
        EXPECT_TRUE(SameScreen(buffer, c.frame));
        // Bytes off the screen are never written.
        for (std::size_t at = 0; at < buffer.size(); ++at) {
            if (!Shown(at)) {
                ASSERT_EQ(buffer[at], c.previous[at]) << at;
            }
        }
        // Nothing changed: the end code alone; every cell changed: the bytes
        // and a code for each 127 of them.
        std::size_t changed = 0;
        for (std::size_t at = 0; at < buffer.size(); ++at)
            changed += Shown(at) && c.previous[at] != c.frame[at];
        if (changed == 0) {
            EXPECT_EQ(codes.size(), 1u);
        }
        EXPECT_LE(codes.size(), 2 * kShown + 2 * (kShown / 127 + 1) + 2);
        const std::vector<std::uint8_t> fast =
            animation::EncodeFrame(c.previous, c.frame, twoFields);
        EXPECT_LE(animation::DecodeCycles(fast), twoFields);
        FrameBytes again = c.previous;
        Reader fastReader(std::vector<std::vector<std::uint8_t>>{fast}, 0);
        DecodeFrame(fastReader, again, {});
        EXPECT_TRUE(SameScreen(again, c.frame));
    }
}

TEST_F(C64ProgramTest, FilesShowTheFramesInOrderLooping) {
    std::vector<FrameBytes> mixed;
    for (int i = 0; i < 6; ++i) mixed.push_back(NoiseFrame(static_cast<std::uint32_t>(i + 1)));
    for (int i = 0; i < 6; ++i) mixed.push_back(DrawnFrame(i));
    const struct {
        const char* name;
        std::vector<FrameBytes> frames;
        double fps;
        int rate;  // the header's hundredths
    } cases[] = {
        {"one frame", {DrawnFrame(0)}, 25, 2500},
        {"two frames", {DrawnFrame(0), NoiseFrame(9)}, 12.5, 1250},
        {"three frames", {DrawnFrame(0), DrawnFrame(1), DrawnFrame(2)}, 50, 5000},
        {"random cells and drawn frames", mixed, 29.97, 2997},
    };
    for (const auto& c : cases) {
        for (const char* name : {"out.prg", "out.crt"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + name);
            ASSERT_EQ(Export(c.frames, name, c.fps), std::nullopt);
            const std::size_t count = 2 * c.frames.size() + 3;
            int rate = 0;
            const std::vector<FrameBytes> shown = Shows(name, count, rate);
            EXPECT_EQ(rate, c.rate);
            for (std::size_t n = 0; n < count; ++n)
                EXPECT_TRUE(SameScreen(shown[n], c.frames[n % c.frames.size()])) << "frame " << n;
        }
    }
}

// Frames that need many banks: each bank ends in the bank code, and no code
// is split between two banks.
TEST_F(C64ProgramTest, ACartridgeGoesOnFromBankToBank) {
    std::vector<FrameBytes> frames;
    for (int i = 0; i < 100; ++i) frames.push_back(NoiseFrame(static_cast<std::uint32_t>(i + 1)));
    ASSERT_EQ(Export(frames, "long.crt"), std::nullopt);
    EXPECT_GT(CartridgeBanks(ReadBytes(dir_ / "long.crt")).size(), 12u);
    int rate = 0;
    const std::vector<FrameBytes> shown = Shows("long.crt", 203, rate);
    for (std::size_t n = 0; n < shown.size(); ++n)
        ASSERT_TRUE(SameScreen(shown[n], frames[n % frames.size()])) << "frame " << n;
}

// Too many frames: the message says how many fit, exactly: that many export,
// one more does not.
TEST_F(C64ProgramTest, FramesThatDoNotFitSayHowManyDo) {
    // From the end of the player's code at its load address to the buffers.
    const std::size_t room =
        2 + (animation::c64::kProgramBuffer0 - 0x0801) - sizeof(animation::c64::kProgramPlayer);
    const std::string program = "The 40 frames do not fit in a C64 program (" +
                                std::to_string(room / 1024) + " KB for the frames): the first ";
    const struct {
        const char* name;
        int frames;
        std::string cause;  // up to the count
        const char* advice;
    } cases[] = {
        {"out.prg", 40, program,
         " do. Export fewer frames, or a cartridge image (.crt), which holds 1 MB"},
        {"out.crt", 540, "The 540 frames do not fit in an EasyFlash cartridge (1 MB): the first ",
         " do. Export fewer frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FrameBytes> frames;
        for (int i = 0; i < c.frames; ++i)
            frames.push_back(NoiseFrame(static_cast<std::uint32_t>(i + 1)));
        const std::optional<AnimationError> error = Export(frames, c.name);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->GetKind(), AnimationError::Kind::kOutput);
        EXPECT_EQ(error->File(), (dir_ / c.name).string());
        const std::string cause = error->Cause();
        ASSERT_TRUE(cause.starts_with(c.cause)) << cause;
        const int fit = std::stoi(cause.substr(c.cause.size()));
        EXPECT_EQ(cause, c.cause + std::to_string(fit) + c.advice);
        EXPECT_FALSE(fs::exists(dir_ / c.name));
        frames.resize(static_cast<std::size_t>(fit) + 1);
        EXPECT_TRUE(Export(frames, c.name).has_value()) << fit + 1 << " frames";
        frames.resize(static_cast<std::size_t>(fit));
        EXPECT_EQ(Export(frames, c.name), std::nullopt) << fit << " frames";
    }
}

// A failed export leaves the output name as it was: an older file untouched,
// no file where there was none, and no partial file beside it.
TEST_F(C64ProgramTest, NothingHalfWrittenStays) {
    std::vector<FrameBytes> many;
    for (int i = 0; i < 40; ++i) many.push_back(NoiseFrame(static_cast<std::uint32_t>(i + 1)));
    const fs::path old = dir_ / "old.prg";
    std::ofstream(old) << "an older program";
    ASSERT_TRUE(Export(many, "old.prg").has_value());
    EXPECT_EQ(ReadBytes(old).size(), std::string("an older program").size());

    const std::optional<AnimationError> missing = Export({DrawnFrame(0)}, "no/such/folder.prg");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->Cause(), "Cannot create file (No such file or directory)");

    // A disk that fills up during the write.
    many.resize(12);
    testing_support::WriteAni(dir_ / "in.ani", many);
    const std::string input = (dir_ / "in.ani").string();
    const std::optional<std::string> outcome =
        testing_support::InSmallFileSystem(16 * 1024, [&](const fs::path& small) {
            animation::ExportSettings settings;
            try {
                animation::Export(AniFile(input), (small / "full.prg").string(), settings);
                return std::string("written");
            } catch (const AnimationError& error) {
                std::string left;
                for (const auto& entry : fs::directory_iterator(small))
                    left += " " + entry.path().filename().string();
                return error.Cause() + (left.empty() ? "" : ", left:" + left);
            }
        });
    if (!outcome) GTEST_SKIP() << "no small file system on this machine";
    EXPECT_EQ(*outcome, "Cannot write (No space left on device)");
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
            << entry.path();
}

}  // namespace
