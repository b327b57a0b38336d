#include "common/straight_alpha.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace frame {

namespace {

// kStraightTable[a][c]: the straight colour of premultiplied colour c at alpha a. 64 KiB, built once.
using StraightTable = std::array<std::array<std::uint8_t, 256>, 256>;

const StraightTable& Straight() {
    static const StraightTable table = [] {
        StraightTable t{};
        for (unsigned a = 1; a < 256; ++a)
            for (unsigned c = 0; c < 256; ++c)
                t[a][c] = static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
        return t;
    }();
    return table;
}

void StraightenEach(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels,
                    const StraightTable& table) {
    for (std::size_t x = 0; x < pixels; ++x, from += 4, to += 4) {
        const std::uint8_t alpha = from[3];
        if (alpha == 255) {
            if (to != from) std::memcpy(to, from, 4);
        } else if (alpha == 0) {
            std::memset(to, 0, 4);
        } else {
            const auto& row = table[alpha];
            to[0] = row[from[0]];
            to[1] = row[from[1]];
            to[2] = row[from[2]];
            to[3] = alpha;
        }
    }
}

#if defined(__SSE2__)

// The division by alpha as one multiply: kReciprocal[a] holds floor(65535 / a) in each of a pixel's four
// 16-bit lanes, so that the high half of n * it is n / a or one less (n < 65536), which one comparison of
// the remainder mends. Alpha 0 divides by 1: its colours are 0 by then.
struct Reciprocals {
    alignas(16) std::array<std::uint64_t, 256> lanes;
};

const Reciprocals& Reciprocal() {
    static const Reciprocals table = [] {
        Reciprocals t{};
        for (unsigned a = 0; a < 256; ++a) {
            const std::uint64_t m = 65535u / std::max(a, 1u);
            t.lanes[a] = m | m << 16 | m << 32 | m << 48;
        }
        return t;
    }();
    return table;
}

// Two pixels, widened to 16-bit lanes, made straight; their alpha lanes come out as garbage.
__m128i StraightenTwo(__m128i wide, __m128i reciprocal) {
    const __m128i one = _mm_set1_epi16(1);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, 0xFF), 0xFF);
    // A colour above its alpha (a renderer's rounding) is as bright as it can be: 255.
    const __m128i colour = _mm_min_epi16(wide, alpha);
    const __m128i n = _mm_add_epi16(_mm_mullo_epi16(colour, _mm_set1_epi16(255)), _mm_srli_epi16(alpha, 1));
    const __m128i divisor = _mm_max_epi16(alpha, one);
    __m128i q = _mm_mulhi_epu16(n, reciprocal);
    const __m128i remainder = _mm_sub_epi16(n, _mm_mullo_epi16(q, divisor));
    // remainder < 2 * divisor <= 510, so a signed comparison holds.
    q = _mm_sub_epi16(q, _mm_cmpgt_epi16(remainder, _mm_sub_epi16(divisor, one)));
    return q;
}

__m128i ReciprocalsOf(const std::uint8_t* pixels, const Reciprocals& table) {
    return _mm_set_epi64x(static_cast<long long>(table.lanes[pixels[7]]),
                          static_cast<long long>(table.lanes[pixels[3]]));
}

// Four pixels, not all opaque or all clear, divided in 16-bit lanes.
void StraightenFour(const std::uint8_t* in, std::uint8_t* out, __m128i block, const Reciprocals& table) {
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = StraightenTwo(_mm_unpacklo_epi8(block, zero), ReciprocalsOf(in, table));
    const __m128i high = StraightenTwo(_mm_unpackhi_epi8(block, zero), ReciprocalsOf(in + 8, table));
    const __m128i colours = _mm_andnot_si128(alphaBytes, _mm_packus_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(colours, _mm_and_si128(block, alphaBytes)));
}

// Four pixels as they come: copied when all are opaque, zeroed when all are clear, divided otherwise.
void StraightenBlock(const std::uint8_t* in, std::uint8_t* out, __m128i block, bool inPlace,
                     const Reciprocals& table) {
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i alpha = _mm_and_si128(block, alphaBytes);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBytes)) == 0xFFFF) {
        if (!inPlace) _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
    } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_setzero_si128());
    } else {
        StraightenFour(in, out, block, table);
    }
}

// Eight pixels at a time, as the plain routine takes its runs: the opaque and the clear runs of a title
// cost one test each. The last few go one by one.
void StraightenVector(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
    const Reciprocals& table = Reciprocal();
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    const bool inPlace = to == from;
    std::size_t x = 0;
    for (; x + 8 <= pixels; x += 8) {
        const std::uint8_t* in = from + x * 4;
        std::uint8_t* out = to + x * 4;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i both = _mm_and_si128(_mm_and_si128(first, second), alphaBytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(both, alphaBytes)) == 0xFFFF) {
            if (!inPlace) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), second);
            }
            continue;
        }
        const __m128i either = _mm_and_si128(_mm_or_si128(first, second), alphaBytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(either, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), zero);
            continue;
        }
        StraightenBlock(in, out, first, inPlace, table);
        StraightenBlock(in + 16, out + 16, second, inPlace, table);
    }
    StraightenEach(from + x * 4, to + x * 4, pixels - x, Straight());
}

#endif

}  // namespace

void StraightenPixelsPlain(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
    const StraightTable& table = Straight();
    // Most pixels of a title are fully opaque or fully transparent, and come in long runs: eight at a time
    // that are all opaque are copied as they are.
    constexpr std::size_t kRun = 8;
    constexpr std::uint64_t kOpaque = 0xFF000000FF000000u;
    std::size_t x = 0;
    for (; x + kRun <= pixels; x += kRun) {
        std::uint64_t two[kRun / 2];
        std::memcpy(two, from + x * 4, sizeof two);
        if ((two[0] & two[1] & two[2] & two[3] & kOpaque) == kOpaque) {
            if (to != from) std::memcpy(to + x * 4, two, sizeof two);
        } else {
            StraightenEach(from + x * 4, to + x * 4, kRun, table);
        }
    }
    StraightenEach(from + x * 4, to + x * 4, pixels - x, table);
}

void StraightenPixels(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
#if defined(__SSE2__)
    StraightenVector(from, to, pixels);
#else
    StraightenPixelsPlain(from, to, pixels);
#endif
}

}  // namespace frame
