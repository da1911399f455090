#include "converter/quantiser.h"

#include <algorithm>
#include <iterator>

#include "image/cpufeatures.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tessaro {

const std::array<platform::ColourValue, 16> C64Palette = {
    0x000000,  // 0 black
    0xFFFFFF,  // 1 white
    0x2B3768,  // 2 red
    0xB2A470,  // 3 cyan
    0x863D6F,  // 4 purple
    0x438D58,  // 5 green
    0x792835,  // 6 blue
    0x6FC7B8,  // 7 yellow
    0x254F6F,  // 8 orange
    0x003943,  // 9 brown
    0x59679A,  // 10 light red
    0x444444,  // 11 dark grey
    0x6C6C6C,  // 12 grey
    0x84D29A,  // 13 light green
    0xB55E6C,  // 14 light blue
    0x959595,  // 15 light grey
};

namespace {

// The brightness is 0.2989 R + 0.5866 G + 0.1145 B truncated, as the x87
// evaluates it: one rounding to a 64-bit significand per multiply and add.
// Wherever the exact sum is not whole that equals the integer part of the exact
// sum, so the sum is kept in integers, scaled by 10000.
constexpr std::uint32_t kWeightRed = 2989;
constexpr std::uint32_t kWeightGreen = 5866;
constexpr std::uint32_t kWeightBlue = 1145;
constexpr std::uint32_t kWeightScale = 10000;

// Where the exact sum is whole, the x87 lands just below it for 108 colours.
// These five are the ones whose brightness then drops into the next lower band;
// for the other 103 the lower brightness picks the same colour.
constexpr platform::ColourValue kBelowBand[] = {
    0x1B1B1B,  // (27, 27, 27):    27 -> 26
    0x2F4E21,  // (33, 78, 47):    61 -> 60
    0x6F507D,  // (125, 80, 111):  97 -> 96
    0xCFEEC1,  // (193, 238, 207): 221 -> 220
    0xD275FC,  // (252, 117, 210): 168 -> 167
};

// One band of brightness: the colour is `above` when the tested channel is
// greater than `threshold`, else `below`. A band without a test has threshold
// 255, which no channel exceeds.
struct Band {
    std::uint8_t shift;  // 0 tests red, 16 tests blue
    std::uint8_t threshold;
    C64Index above;
    C64Index below;
};

constexpr int kRed = 0;
constexpr int kBlue = 16;

struct BandRow {
    int first;
    int last;
    Band band;
};

// clang-format off
constexpr BandRow kBands[] = {
    // brightness  channel  >  above below
    {  0,  26, {kRed,  255,  0,  0}},
    { 27,  60, {kBlue,  60,  6,  9}},
    { 61,  76, {kRed,   86,  2, 11}},
    { 77,  96, {kBlue,  85,  4,  8}},
    { 97, 112, {kBlue, 144, 14, 12}},
    {113, 133, {kRed,   99, 10,  5}},
    {134, 167, {kBlue, 163,  3, 15}},
    {168, 220, {kBlue, 121, 13,  7}},
    {221, 255, {kRed,  255,  1,  1}},
};
// clang-format on

constexpr int kMaxBrightness = 255;

constexpr std::array<Band, kMaxBrightness + 1> MakeBandTable() {
    std::array<Band, kMaxBrightness + 1> table{};
    for (const BandRow& row : kBands) {
        for (int l = row.first; l <= row.last; ++l) table[l] = row.band;
    }
    return table;
}

constexpr std::array<Band, kMaxBrightness + 1> kBandOf = MakeBandTable();

inline C64Index Quantise(platform::ColourValue colour) {
    colour &= 0xFFFFFFu;
    const std::uint32_t r = colour & 0xFF;
    const std::uint32_t g = (colour >> 8) & 0xFF;
    const std::uint32_t b = colour >> 16;
    const std::uint32_t sum = kWeightRed * r + kWeightGreen * g + kWeightBlue * b;
    std::uint32_t l = sum / kWeightScale;
    if (l * kWeightScale == sum) [[unlikely]] {
        for (platform::ColourValue below : kBelowBand) {
            if (colour == below) --l;
        }
    }
    // The weights add up to one, so l never exceeds 255.
    const Band& band = kBandOf[l];
    const std::uint32_t channel = (colour >> band.shift) & 0xFF;
    return channel > band.threshold ? band.above : band.below;
}

// The vector kernels work on the integer form too. The brightness is the
// truncated float product of the weighted sum and a factor a little above
// 1/10000 (by 1.9e-7 of itself): a whole sum then lands on or just above its
// quotient, and every other sum, at least 1 below the next multiple of 10000,
// stays more than 3e-5 below the next whole number, far more than the float
// error at these sizes (255 x 2^-24), so the truncation is floor(sum / 10000)
// exactly. The five colours of kBelowBand are then lowered by one, and the band
// is found on bytes, 16 or 32 pixels at a time.
#if defined(__x86_64__)

// Bytes are compared as signed values after flipping their top bit.
constexpr std::uint8_t kSignFlip = 0x80;

constexpr char Biased(int value) {
    return static_cast<char>(static_cast<std::uint8_t>(value) ^ kSignFlip);
}

constexpr std::int32_t kRedBlueWeights = std::int32_t(kWeightBlue << 16 | kWeightRed);
constexpr float kScaleAbove = 0x1.a36e34p-14f;  // 1.0000002e-4
static_assert(kScaleAbove > 1.0f / float(kWeightScale));

// The brightness of four colours, in 32-bit lanes.
inline __m128i Brightness4(__m128i colours) {
    const __m128i redBlue = _mm_and_si128(colours, _mm_set1_epi32(0x00FF00FF));
    // 16-bit lanes green and bits 24-31; the weight of the latter is 0.
    const __m128i green = _mm_srli_epi16(colours, 8);
    const __m128i sum =
        _mm_add_epi32(_mm_madd_epi16(redBlue, _mm_set1_epi32(kRedBlueWeights)),
                      _mm_madd_epi16(green, _mm_set1_epi32(std::int32_t(kWeightGreen))));
    const __m128i l = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(kScaleAbove)));
    const __m128i rgb = _mm_and_si128(colours, _mm_set1_epi32(0xFFFFFF));
    __m128i lower = _mm_setzero_si128();
    for (platform::ColourValue below : kBelowBand)
        lower = _mm_or_si128(lower, _mm_cmpeq_epi32(rgb, _mm_set1_epi32(std::int32_t(below))));
    return _mm_add_epi32(l, lower);  // lower is -1 where the colour drops a band
}

// The red (low byte) and blue (high byte) channels of four colours, as 16-bit
// lanes.
inline __m128i RedBlue4(__m128i colours) {
    return _mm_and_si128(colours, _mm_set1_epi32(0x00FF00FF));
}

// The index of 16 pixels from their brightness, red and blue bytes, all with the
// top bit flipped: band after band, each one replacing the index of the pixels
// that reach it.
inline __m128i Bands16(__m128i l, __m128i red, __m128i blue) {
    __m128i index = _mm_setzero_si128();
    for (const BandRow& row : kBands) {
        if (row.first == 0) continue;  // the first band gives 0
        const __m128i reached = _mm_cmpgt_epi8(l, _mm_set1_epi8(Biased(row.first - 1)));
        const __m128i channel = row.band.shift == kRed ? red : blue;
        const __m128i test = _mm_cmpgt_epi8(channel, _mm_set1_epi8(Biased(row.band.threshold)));
        const __m128i value = _mm_xor_si128(
            _mm_set1_epi8(char(row.band.below)),
            _mm_and_si128(test, _mm_set1_epi8(char(row.band.above ^ row.band.below))));
        index = _mm_xor_si128(index, _mm_and_si128(reached, _mm_xor_si128(index, value)));
    }
    return index;
}

constexpr std::size_t kSse2Block = 16;

// 16 colours to 16 indices.
inline void Sse2Block(const platform::ColourValue* colours, C64Index* indices) {
    __m128i c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours) + i);
    const __m128i flip = _mm_set1_epi8(char(kSignFlip));
    const __m128i l = _mm_packus_epi16(_mm_packs_epi32(Brightness4(c[0]), Brightness4(c[1])),
                                       _mm_packs_epi32(Brightness4(c[2]), Brightness4(c[3])));
    // Red and blue byte pairs of pixels 0-7 and 8-15, then split.
    const __m128i rb0 = _mm_packus_epi16(RedBlue4(c[0]), RedBlue4(c[1]));
    const __m128i rb1 = _mm_packus_epi16(RedBlue4(c[2]), RedBlue4(c[3]));
    const __m128i lowBytes = _mm_set1_epi16(0xFF);
    const __m128i red =
        _mm_packus_epi16(_mm_and_si128(rb0, lowBytes), _mm_and_si128(rb1, lowBytes));
    const __m128i blue = _mm_packus_epi16(_mm_srli_epi16(rb0, 8), _mm_srli_epi16(rb1, 8));
    const __m128i index =
        Bands16(_mm_xor_si128(l, flip), _mm_xor_si128(red, flip), _mm_xor_si128(blue, flip));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(indices), index);
}

// Runs a kernel of `block` pixels over a row: whole blocks, then one block that
// ends at the row's end and overlaps the one before (the indices are the same
// whichever block computes them); a row shorter than a block goes through a
// padded copy.
template <std::size_t block, typename Kernel>
void BlockRow(std::span<const platform::ColourValue> colours, C64Index* indices, Kernel kernel) {
    const std::size_t n = colours.size();
    if (n < block) {
        platform::ColourValue padded[block] = {};
        C64Index out[block];
        std::copy(colours.begin(), colours.end(), padded);
        kernel(padded, out);
        std::copy_n(out, n, indices);
        return;
    }
    std::size_t i = 0;
    for (; i + block <= n; i += block) kernel(&colours[i], indices + i);
    if (i < n) kernel(&colours[n - block], indices + n - block);
}

void Sse2Row(std::span<const platform::ColourValue> colours, C64Index* indices) {
    BlockRow<kSse2Block>(colours, indices, Sse2Block);
}

#define TESSARO_AVX2 __attribute__((target("avx2")))

// The AVX2 kernel finds the band by byte shuffles of 16-entry tables. A group
// of 16 brightness values (l >> 4) holds at most one band start; the band is
// that of the group's first value, plus one where l reaches the start inside.
struct ShuffleTables {
    alignas(16) std::array<std::uint8_t, 16> groupBand{};
    alignas(16) std::array<std::uint8_t, 16> groupStart{};   // start - 1, biased; 255 for none
    alignas(16) std::array<std::uint8_t, 16> testsBlue{};    // by band: 0xFF where blue
    alignas(16) std::array<std::uint8_t, 16> threshold{};    // by band, biased
    alignas(16) std::array<std::uint8_t, 16> below{};        // by band
    alignas(16) std::array<std::uint8_t, 16> flipToAbove{};  // by band: above ^ below
};

constexpr int kBandCount = int(std::size(kBands));
constexpr int kGroupSize = 16;

constexpr ShuffleTables MakeShuffleTables() {
    ShuffleTables t{};
    for (int group = 0; group < 16; ++group) {
        t.groupStart[group] = std::uint8_t(255 ^ kSignFlip);
        for (int i = 0; i < kBandCount; ++i) {
            if (kBands[i].first <= group * kGroupSize) t.groupBand[group] = std::uint8_t(i);
            if (kBands[i].first > group * kGroupSize && kBands[i].first < (group + 1) * kGroupSize)
                t.groupStart[group] = std::uint8_t((kBands[i].first - 1) ^ kSignFlip);
        }
    }
    for (int i = 0; i < 16; ++i) {
        const Band& band = kBands[std::min(i, kBandCount - 1)].band;
        t.testsBlue[i] = band.shift == kBlue ? 0xFF : 0;
        t.threshold[i] = std::uint8_t(band.threshold ^ kSignFlip);
        t.below[i] = band.below;
        t.flipToAbove[i] = std::uint8_t(band.above ^ band.below);
    }
    return t;
}

constexpr bool OneStartPerGroup() {
    std::array<int, 16> starts{};
    for (const BandRow& row : kBands) {
        if (row.first % kGroupSize != 0 && ++starts[row.first / kGroupSize] > 1) return false;
    }
    return true;
}
static_assert(OneStartPerGroup());

constexpr ShuffleTables kShuffle = MakeShuffleTables();

TESSARO_AVX2 inline __m256i Table(const std::array<std::uint8_t, 16>& table) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(&table)));
}

// kBelowBand by a perfect hash: (rgb x 195) >> 29 gives each of the five
// colours a slot of its own among eight; a colour drops a band when it equals
// the one in its slot. Empty slots hold a value no 24-bit colour has.
constexpr std::uint32_t kBelowHash = 195;
constexpr int kBelowHashShift = 29;
constexpr std::array<std::uint32_t, 8> MakeBelowSlots() {
    std::array<std::uint32_t, 8> slots{};
    slots.fill(0xFFFFFFFFu);
    for (platform::ColourValue below : kBelowBand)
        slots[(below * kBelowHash) >> kBelowHashShift] = below;
    return slots;
}
constexpr std::array<std::uint32_t, 8> kBelowSlots = MakeBelowSlots();
constexpr bool BelowHashIsPerfect() {
    for (platform::ColourValue below : kBelowBand) {
        if (kBelowSlots[(below * kBelowHash) >> kBelowHashShift] != below) return false;
    }
    return true;
}
static_assert(BelowHashIsPerfect());

TESSARO_AVX2 inline __m256i Brightness8(__m256i colours, __m256i belowSlots) {
    const __m256i redBlue = _mm256_and_si256(colours, _mm256_set1_epi32(0x00FF00FF));
    const __m256i green = _mm256_srli_epi16(colours, 8);
    const __m256i sum =
        _mm256_add_epi32(_mm256_madd_epi16(redBlue, _mm256_set1_epi32(kRedBlueWeights)),
                         _mm256_madd_epi16(green, _mm256_set1_epi32(std::int32_t(kWeightGreen))));
    const __m256i l =
        _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), _mm256_set1_ps(kScaleAbove)));
    const __m256i rgb = _mm256_and_si256(colours, _mm256_set1_epi32(0xFFFFFF));
    const __m256i slot = _mm256_srli_epi32(
        _mm256_mullo_epi32(rgb, _mm256_set1_epi32(std::int32_t(kBelowHash))), kBelowHashShift);
    const __m256i lower = _mm256_cmpeq_epi32(rgb, _mm256_permutevar8x32_epi32(belowSlots, slot));
    return _mm256_add_epi32(l, lower);  // lower is -1 where the colour drops a band
}

constexpr std::size_t kAvx2Block = 32;

// 32 colours to 32 indices. The packs work within each 128-bit half, so the
// indices come out in groups of four in the order 0, 2, 4, 6, 1, 3, 5, 7; one
// permute at the end puts them right.
TESSARO_AVX2 inline void Avx2Block(const platform::ColourValue* colours, C64Index* indices) {
    __m256i c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours) + i);
    const __m256i flip = _mm256_set1_epi8(char(kSignFlip));
    const __m256i slots = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kBelowSlots.data()));
    const __m256i l =
        _mm256_packus_epi16(_mm256_packs_epi32(Brightness8(c[0], slots), Brightness8(c[1], slots)),
                            _mm256_packs_epi32(Brightness8(c[2], slots), Brightness8(c[3], slots)));
    const __m256i redBlueMask = _mm256_set1_epi32(0x00FF00FF);
    const __m256i rb0 = _mm256_packus_epi16(_mm256_and_si256(c[0], redBlueMask),
                                            _mm256_and_si256(c[1], redBlueMask));
    const __m256i rb1 = _mm256_packus_epi16(_mm256_and_si256(c[2], redBlueMask),
                                            _mm256_and_si256(c[3], redBlueMask));
    const __m256i lowBytes = _mm256_set1_epi16(0xFF);
    const __m256i red =
        _mm256_packus_epi16(_mm256_and_si256(rb0, lowBytes), _mm256_and_si256(rb1, lowBytes));
    const __m256i blue = _mm256_packus_epi16(_mm256_srli_epi16(rb0, 8), _mm256_srli_epi16(rb1, 8));

    const __m256i group = _mm256_and_si256(_mm256_srli_epi16(l, 4), _mm256_set1_epi8(0x0F));
    const __m256i reached = _mm256_cmpgt_epi8(
        _mm256_xor_si256(l, flip), _mm256_shuffle_epi8(Table(kShuffle.groupStart), group));
    const __m256i band =
        _mm256_sub_epi8(_mm256_shuffle_epi8(Table(kShuffle.groupBand), group), reached);
    const __m256i channel =
        _mm256_blendv_epi8(red, blue, _mm256_shuffle_epi8(Table(kShuffle.testsBlue), band));
    const __m256i test = _mm256_cmpgt_epi8(_mm256_xor_si256(channel, flip),
                                           _mm256_shuffle_epi8(Table(kShuffle.threshold), band));
    const __m256i index = _mm256_xor_si256(
        _mm256_shuffle_epi8(Table(kShuffle.below), band),
        _mm256_and_si256(test, _mm256_shuffle_epi8(Table(kShuffle.flipToAbove), band)));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(indices),
        _mm256_permutevar8x32_epi32(index, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

// Whole blocks, then one block that ends at the row's end and overlaps the one
// before it; a row shorter than a block goes to the SSE2 kernel.
TESSARO_AVX2 void Avx2Row(std::span<const platform::ColourValue> colours, C64Index* indices) {
    const std::size_t n = colours.size();
    if (n < kAvx2Block) {
        Sse2Row(colours, indices);
        return;
    }
    std::size_t i = 0;
    for (; i + kAvx2Block <= n; i += kAvx2Block) Avx2Block(&colours[i], indices + i);
    if (i < n) Avx2Block(&colours[n - kAvx2Block], indices + n - kAvx2Block);
}

// The preview colours of 8 indices at a time: the palette's two halves by dword
// permutes, picked by bit 3 of each index.
TESSARO_AVX2 void Avx2PaletteRow(const C64Index* indices, std::size_t count,
                                 platform::ColourValue* colours) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(C64Palette.data()));
    const __m256i high =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(C64Palette.data() + 8));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i index =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i)));
        const __m256i upper = _mm256_slli_epi32(index, 28);  // bit 3 to the sign bit
        const __m256 colour =
            _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, index)),
                             _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, index)),
                             _mm256_castsi256_ps(upper));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(colours + i), _mm256_castps_si256(colour));
    }
    for (; i < count; ++i) colours[i] = C64Palette[indices[i]];
}

#endif  // __x86_64__

void ScalarRow(std::span<const platform::ColourValue> colours, C64Index* indices) {
    for (std::size_t i = 0; i < colours.size(); ++i) indices[i] = Quantise(colours[i]);
}

}  // namespace

C64Index LumaToC64(platform::ColourValue colour) {
    return Quantise(colour);
}

bool RowKernelSupported(RowKernel kernel) {
    switch (kernel) {
        case RowKernel::kScalar:
            return true;
#if defined(__x86_64__)
        case RowKernel::kSse2:
            return true;
        case RowKernel::kAvx2:
            return platform::HasAvx2();
#endif
        default:
            return false;
    }
}

void LumaToC64Row(RowKernel kernel, std::span<const platform::ColourValue> colours,
                  C64Index* indices) {
    switch (kernel) {
#if defined(__x86_64__)
        case RowKernel::kSse2:
            Sse2Row(colours, indices);
            return;
        case RowKernel::kAvx2:
            Avx2Row(colours, indices);
            return;
#endif
        default:
            ScalarRow(colours, indices);
            return;
    }
}

void C64PaletteRow(const C64Index* indices, std::size_t count, platform::ColourValue* colours) {
#if defined(__x86_64__)
    if (platform::HasAvx2()) {
        Avx2PaletteRow(indices, count, colours);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i) colours[i] = C64Palette[indices[i] & 0x0F];
}

void LumaToC64Row(std::span<const platform::ColourValue> colours, C64Index* indices) {
#if defined(__x86_64__)
    if (platform::HasAvx2()) {
        Avx2Row(colours, indices);
    } else {
        Sse2Row(colours, indices);
    }
#else
    ScalarRow(colours, indices);
#endif
}

}  // namespace tessaro
