#include "plugin/link/frame_filter_avx2.h"

#include <immintrin.h>

namespace plugin::link {

namespace {

// Built for AVX2 whatever the compiler's options; called only when the processor has it.
#define AVX2_INLINE inline __attribute__((always_inline, target("avx2")))

using Vector = __m256i;
constexpr std::size_t kLinesPerPass = 4;

AVX2_INLINE Vector Load(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const Vector*>(at));
}
AVX2_INLINE void Store(std::uint8_t* at, Vector value) {
    _mm256_storeu_si256(reinterpret_cast<Vector*>(at), value);
}

// The arithmetic is the portable loops' (frame_filter.cpp): (a + 2b + c) >> 2 as complements of rounded-up
// byte averages (pavgb), the lines smoothed along kept complemented.

// Where a vector lies in its line: the first and the last pixel of a line are their own outer neighbours.
enum class Edge { kInner, kFirst, kLast, kBoth };

// The 32 bytes at `at` of a source line smoothed along it, complemented.
template <Edge E>
AVX2_INLINE Vector AlongComplement(const std::uint8_t* line, std::size_t at, Vector ones) {
    const Vector middle = _mm256_xor_si256(Load(line + at), ones);
    Vector left, right;
    if constexpr (E == Edge::kFirst || E == Edge::kBoth)
        left = _mm256_permutevar8x32_epi32(middle, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    else
        left = _mm256_xor_si256(Load(line + at - 4), ones);
    if constexpr (E == Edge::kLast || E == Edge::kBoth)
        right = _mm256_permutevar8x32_epi32(middle, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7));
    else
        right = _mm256_xor_si256(Load(line + at + 4), ones);
    return _mm256_avg_epu8(_mm256_avg_epu8(left, right), middle);
}

// An output vector from the complemented smoothed vectors of the lines above, at and below.
AVX2_INLINE Vector Across(Vector above, Vector at, Vector below, Vector ones) {
    return _mm256_xor_si256(_mm256_avg_epu8(_mm256_avg_epu8(above, below), at), ones);
}

// One pass writes Count output lines. `sources` are the source lines below each of them (the last line
// repeats below the picture); `outputs` the lines written; `ring` holds two smoothed lines: those above
// and at the first output line coming in, the last two smoothed lines of the pass going out, for the next.
template <std::size_t Count>
struct Pass {
    const std::uint8_t* sources[Count];
    std::uint8_t* outputs[Count];
    std::uint8_t* ringAbove;
    std::uint8_t* ringAt;

    // The 32 bytes at `at`, with the ring's vectors there as they were before this pass.
    template <Edge E>
    AVX2_INLINE void At(std::size_t at, Vector above, Vector current, Vector ones) const {
        Vector smoothed[Count + 2];
        smoothed[0] = above;
        smoothed[1] = current;
        for (std::size_t k = 0; k < Count; ++k) smoothed[k + 2] = AlongComplement<E>(sources[k], at, ones);
        for (std::size_t k = 0; k < Count; ++k)
            Store(outputs[k] + at, Across(smoothed[k], smoothed[k + 1], smoothed[k + 2], ones));
        Store(ringAbove + at, smoothed[Count]);
        Store(ringAt + at, smoothed[Count + 1]);
    }
    template <Edge E>
    AVX2_INLINE void At(std::size_t at, Vector ones) const {
        At<E>(at, Load(ringAbove + at), Load(ringAt + at), ones);
    }
};

// Output lines first .. first + Count - 1, the whole width. The vectors between the first and the last lie
// where the output lines' stores are aligned when they can be (lines of a whole number of vectors): a store
// that straddles two cache lines costs two. The first and the last vector overlap their neighbours, so
// they are computed from the ring as it was before the pass.
template <std::size_t Count>
__attribute__((target("avx2"))) void WritePass(const std::uint8_t* source, std::uint8_t* destination,
                                               std::size_t lineBytes, std::size_t lines, std::size_t first,
                                               std::uint8_t* ring, std::size_t alignedStart) {
    Pass<Count> pass;
    for (std::size_t k = 0; k < Count; ++k) {
        const std::size_t below = first + 1 + k < lines ? first + 1 + k : lines - 1;
        pass.sources[k] = source + below * lineBytes;
        pass.outputs[k] = destination + (first + k) * lineBytes;
    }
    pass.ringAbove = ring;
    pass.ringAt = ring + lineBytes;
    const Vector ones = _mm256_set1_epi32(-1);
    const std::size_t last = lineBytes - 32;
    if (last == 0) {
        pass.template At<Edge::kBoth>(0, ones);
        return;
    }
    const Vector firstAbove = Load(pass.ringAbove), firstAt = Load(pass.ringAt);
    const Vector lastAbove = Load(pass.ringAbove + last), lastAt = Load(pass.ringAt + last);
    for (std::size_t at = alignedStart; at < last; at += 32) pass.template At<Edge::kInner>(at, ones);
    pass.template At<Edge::kFirst>(0, firstAbove, firstAt, ones);
    pass.template At<Edge::kLast>(last, lastAbove, lastAt, ones);
}

// The ring's first state: the first line smoothed, twice, since the line above the first is the first.
template <Edge E>
AVX2_INLINE void StartRingAt(const std::uint8_t* source, std::size_t lineBytes, std::uint8_t* ring,
                             std::size_t at, Vector ones) {
    const Vector smoothed = AlongComplement<E>(source, at, ones);
    Store(ring + at, smoothed);
    Store(ring + lineBytes + at, smoothed);
}

__attribute__((target("avx2"))) void StartRing(const std::uint8_t* source, std::size_t lineBytes,
                                               std::uint8_t* ring) {
    const Vector ones = _mm256_set1_epi32(-1);
    const std::size_t last = lineBytes - 32;
    if (last == 0) {
        StartRingAt<Edge::kBoth>(source, lineBytes, ring, 0, ones);
        return;
    }
    StartRingAt<Edge::kFirst>(source, lineBytes, ring, 0, ones);
    for (std::size_t at = 32; at < last; at += 32)
        StartRingAt<Edge::kInner>(source, lineBytes, ring, at, ones);
    StartRingAt<Edge::kLast>(source, lineBytes, ring, last, ones);
}

}  // namespace

__attribute__((target("avx2"))) void SmoothBothAvx2(const std::uint8_t* source, std::uint8_t* destination,
                                                    std::size_t lineBytes, std::size_t lines,
                                                    std::uint8_t* scratch) {
    StartRing(source, lineBytes, scratch);
    // Where the vectors between the first and the last start: at the first aligned store after the first
    // vector's start when every line starts at the same alignment, else right after the first vector.
    const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(destination) % 32;
    const std::size_t alignedStart =
        lineBytes % 32 == 0 && misaligned % 4 == 0 && misaligned != 0 ? 32 - misaligned : 32;
    std::size_t line = 0;
    for (; line + kLinesPerPass <= lines; line += kLinesPerPass)
        WritePass<kLinesPerPass>(source, destination, lineBytes, lines, line, scratch, alignedStart);
    for (; line < lines; ++line)
        WritePass<1>(source, destination, lineBytes, lines, line, scratch, alignedStart);
}

}  // namespace plugin::link
