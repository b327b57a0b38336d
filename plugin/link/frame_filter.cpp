#include "plugin/link/frame_filter.h"

#include <cstddef>
#include <cstring>

#include "common/straight_alpha.h"
#include "plugin/link/frame_filter_avx2.h"

namespace plugin::link {

namespace {

constexpr std::size_t kPixel = 4;

// (a + 2b + c) >> 2 equals floor((floor((a + c) / 2) + b) / 2): with a + c = 2t + r and m = t + b,
// floor((2m + r) / 4) = floor(m / 2) for r in {0, 1}. A floor average is the complement of the rounded-up
// average of the complements, and the rounded-up byte average is one instruction (pavgb). So the kernel
// stays in byte lanes, is bit for bit the same, and the lines kept between the two passes are kept
// complemented, which saves the complements of the second pass.
inline std::uint8_t CeilAverage(std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(x) + y + 1) >> 1);
}
inline std::uint8_t Not(std::uint8_t x) {
    return static_cast<std::uint8_t>(~x);
}
// The complement of the smoothed value of a, b, c.
inline std::uint8_t SmoothComplement(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return CeilAverage(CeilAverage(Not(a), Not(c)), Not(b));
}
// The smoothed value of the three values whose complements are given.
inline std::uint8_t SmoothOfComplements(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return Not(CeilAverage(CeilAverage(a, c), b));
}

// The byte at `i` of a line smoothed along its length, complemented; the edge pixels repeat.
inline std::uint8_t AlongComplement(const std::uint8_t* in, std::size_t i, std::size_t lineBytes) {
    const std::size_t left = i >= kPixel ? i - kPixel : i;
    const std::size_t right = i + kPixel < lineBytes ? i + kPixel : i;
    return SmoothComplement(in[left], in[i], in[right]);
}

// The hot loops are written once and built twice, for AVX2 and for the baseline; the copy picks one
// by what the processor supports when it first runs. (A dispatch by the loader, target_clones, runs its
// resolver before the sanitizers' runtimes are ready and crashes ThreadSanitizer's programs before main.
// A 512-bit build measured slower on the machines at hand.)
#define FILTER_BODY inline __attribute__((always_inline))

FILTER_BODY void AlongLine(const std::uint8_t* __restrict in, std::uint8_t* __restrict out,
                           std::size_t lineBytes, bool complement) {
    const std::uint8_t flip = complement ? 0x00 : 0xFF;
    for (std::size_t k = 0; k < kPixel; ++k) {
        out[k] = static_cast<std::uint8_t>(AlongComplement(in, k, lineBytes) ^ flip);
        const std::size_t last = lineBytes - kPixel + k;
        out[last] = static_cast<std::uint8_t>(AlongComplement(in, last, lineBytes) ^ flip);
    }
    for (std::size_t i = kPixel; i + kPixel < lineBytes; ++i)
        out[i] = static_cast<std::uint8_t>(SmoothComplement(in[i - kPixel], in[i], in[i + kPixel]) ^ flip);
}

// One output line from plain source lines.
FILTER_BODY void AcrossLines(const std::uint8_t* __restrict above, const std::uint8_t* __restrict line,
                             const std::uint8_t* __restrict below, std::uint8_t* __restrict out,
                             std::size_t lineBytes) {
    for (std::size_t i = 0; i < lineBytes; ++i) out[i] = Not(SmoothComplement(above[i], line[i], below[i]));
}

// One output line from three complemented, already smoothed lines.
FILTER_BODY void AcrossComplements(const std::uint8_t* __restrict above, const std::uint8_t* __restrict line,
                                   const std::uint8_t* __restrict below, std::uint8_t* __restrict out,
                                   std::size_t lineBytes) {
    for (std::size_t i = 0; i < lineBytes; ++i) out[i] = SmoothOfComplements(above[i], line[i], below[i]);
}

// Both passes in one: smooths the next source line along its length into `next` (complemented) and,
// with it, writes the output line from the lines above and at.
FILTER_BODY void AlongAndAcross(const std::uint8_t* __restrict source, std::uint8_t* __restrict next,
                                const std::uint8_t* __restrict above, const std::uint8_t* __restrict line,
                                std::uint8_t* __restrict out, std::size_t lineBytes) {
    for (std::size_t k = 0; k < kPixel; ++k) {
        for (const std::size_t i : {k, lineBytes - kPixel + k}) {
            next[i] = AlongComplement(source, i, lineBytes);
            out[i] = SmoothOfComplements(above[i], line[i], next[i]);
        }
    }
    for (std::size_t i = kPixel; i + kPixel < lineBytes; ++i) {
        const std::uint8_t below = SmoothComplement(source[i - kPixel], source[i], source[i + kPixel]);
        next[i] = below;
        out[i] = SmoothOfComplements(above[i], line[i], below);
    }
}

// The whole picture; built once per instruction set.
FILTER_BODY void FilterPicture(const std::uint8_t* source, std::uint8_t* destination, std::size_t lineBytes,
                               std::size_t lines, bool hFilter, bool vFilter, std::uint8_t* scratch) {
    auto sourceLine = [&](std::size_t y) { return source + y * lineBytes; };
    auto outputLine = [&](std::size_t y) { return destination + y * lineBytes; };
    if (!vFilter) {
        for (std::size_t y = 0; y < lines; ++y) AlongLine(sourceLine(y), outputLine(y), lineBytes, false);
        return;
    }
    if (!hFilter) {
        for (std::size_t y = 0; y < lines; ++y)
            AcrossLines(sourceLine(y == 0 ? 0 : y - 1), sourceLine(y), sourceLine(y + 1 < lines ? y + 1 : y),
                        outputLine(y), lineBytes);
        return;
    }
    // Both: a ring of three smoothed lines (y - 1, y, y + 1), each filled once, in the same pass that
    // writes the output line above it.
    auto ring = [&](std::size_t y) { return scratch + (y % 3) * lineBytes; };
    AlongLine(sourceLine(0), ring(0), lineBytes, true);
    for (std::size_t y = 0; y < lines; ++y) {
        const std::uint8_t* above = ring(y == 0 ? 0 : y - 1);
        if (y + 1 < lines)
            AlongAndAcross(sourceLine(y + 1), ring(y + 1), above, ring(y), outputLine(y), lineBytes);
        else
            AcrossComplements(above, ring(y), ring(y), outputLine(y), lineBytes);
    }
}

__attribute__((target("avx2"))) void FilterPictureAvx2(const std::uint8_t* source, std::uint8_t* destination,
                                                       std::size_t lineBytes, std::size_t lines, bool hFilter,
                                                       bool vFilter, std::uint8_t* scratch) {
    // Both directions, the costly case, have loops of their own where a line holds a whole vector.
    if (hFilter && vFilter && lineBytes >= kAvx2LineBytes) {
        SmoothBothAvx2(source, destination, lineBytes, lines, scratch);
        return;
    }
    FilterPicture(source, destination, lineBytes, lines, hFilter, vFilter, scratch);
}

void FilterPictureBaseline(const std::uint8_t* source, std::uint8_t* destination, std::size_t lineBytes,
                           std::size_t lines, bool hFilter, bool vFilter, std::uint8_t* scratch) {
    FilterPicture(source, destination, lineBytes, lines, hFilter, vFilter, scratch);
}

FilterBuild BestBuild() {
    static const FilterBuild best =
        ProcessorRuns(FilterBuild::kAvx2) ? FilterBuild::kAvx2 : FilterBuild::kBaseline;
    return best;
}

}  // namespace

bool ProcessorRuns(FilterBuild build) {
    if (build == FilterBuild::kBaseline) return true;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void CopyFrame(const std::uint8_t* source, std::uint8_t* destination, int width, int height, bool hFilter,
               bool vFilter, std::vector<std::uint8_t>& scratch) {
    CopyFrame(BestBuild(), source, destination, width, height, hFilter, vFilter, scratch);
}

void CopyFrame(FilterBuild build, const std::uint8_t* source, std::uint8_t* destination, int width,
               int height, bool hFilter, bool vFilter, std::vector<std::uint8_t>& scratch) {
    if (width <= 0 || height <= 0) return;
    const std::size_t lineBytes = static_cast<std::size_t>(width) * kPixel;
    const std::size_t lines = static_cast<std::size_t>(height);
    if (!hFilter && !vFilter) {
        std::memcpy(destination, source, lineBytes * lines);
        return;
    }
    const std::size_t scratchBytes = CopyFrameScratchBytes(width, hFilter, vFilter);
    if (scratch.size() < scratchBytes) scratch.resize(scratchBytes);
    const auto filter = build == FilterBuild::kAvx2 ? &FilterPictureAvx2 : &FilterPictureBaseline;
    filter(source, destination, lineBytes, lines, hFilter, vFilter, scratch.data());
}

void CopyFrameAs(const std::uint8_t* source, std::uint8_t* destination, int width, int height, bool hFilter,
                 bool vFilter, bool topDown, bool straight, std::vector<std::uint8_t>& scratch,
                 std::vector<std::uint8_t>& smoothed) {
    if (width <= 0 || height <= 0) return;
    if (!topDown && !straight)
        return CopyFrame(source, destination, width, height, hFilter, vFilter, scratch);
    const std::size_t lineBytes = static_cast<std::size_t>(width) * kPixel;
    const std::size_t lines = static_cast<std::size_t>(height);
    if (hFilter || vFilter) {
        if (smoothed.size() < lineBytes * lines) smoothed.resize(lineBytes * lines);
        CopyFrame(source, smoothed.data(), width, height, hFilter, vFilter, scratch);
        source = smoothed.data();
    }
    for (std::size_t y = 0; y < lines; ++y) {
        const std::uint8_t* from = source + (topDown ? lines - 1 - y : y) * lineBytes;
        std::uint8_t* to = destination + y * lineBytes;
        if (straight)
            frame::StraightenPixels(from, to, static_cast<std::size_t>(width));
        else
            std::memcpy(to, from, lineBytes);
    }
}

std::size_t CopyFrameScratchBytes(int width, bool hFilter, bool vFilter) {
    return hFilter && vFilter && width > 0 ? 3 * static_cast<std::size_t>(width) * kPixel : 0;
}

}  // namespace plugin::link
