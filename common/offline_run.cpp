/*
 * Maps the numbered pictures of a run at a fixed rate to page times and back, and carries the
 * run's settings as one line of text. Page times are whole clock steps, so the search for a
 * picture goes through the same rounding as the forward mapping. ParseOfflineRun applies
 * OfflineRunError itself; the time functions and FormatOfflineRun check nothing.
 */
#include "common/offline_run.h"

#include <charconv>
#include <vector>

namespace frame {

namespace {

// start + n * den / num seconds in microseconds, to the nearest clock step, without overflow for any run
// OfflineRunError takes (n below 2^31 pictures at most, terms up to 10^6).
std::int64_t StepsAt(const OfflineRun& run, std::int64_t picture) {
    // Adding half the divisor rounds to nearest, halves up: 7 over 2 becomes (14 + 2) / 4 = 4.
    const __int128 scaled = static_cast<__int128>(picture) * run.rateDenominator * 1000000;
    const __int128 step = static_cast<__int128>(run.rateNumerator) * kPageClockStepUs;
    return static_cast<std::int64_t>((2 * scaled + step) / (2 * step));
}

}  // namespace

std::string OfflineRunError(const OfflineRun& run) {
    if (run.rateNumerator < 1 || run.rateDenominator < 1 || run.rateNumerator > kMaxOfflineRateTerm ||
        run.rateDenominator > kMaxOfflineRateTerm)
        return "the rate's terms must be 1 to " + std::to_string(kMaxOfflineRateTerm);
    // Multiplied out to stay in whole numbers: 1/10 passes, as 10 is not below 10, while 1/11 is
    // refused.
    if (run.rateNumerator * 10 < run.rateDenominator || run.rateNumerator > 1000 * run.rateDenominator)
        return "the rate must be 0.1 to 1000 pictures a second";
    if (run.startUs < 0 || run.startUs > kMaxOfflineStartUs) return "the start must be 0 to 24 hours";
    if (run.pictures < 0 || run.pictures > std::int64_t{1} << 31)
        return "the number of pictures must be 0 (until stopped) to 2^31";
    // first may equal pictures, which leaves none to make; with pictures at 0 only the 2^31 bound
    // holds.
    if (run.first < 0 || run.first > std::int64_t{1} << 31 || (run.pictures > 0 && run.first > run.pictures))
        return "the first picture must lie within the run";
    return {};
}

std::int64_t PicturePageTimeUs(const OfflineRun& run, std::int64_t picture) {
    // The start is rounded by itself, so the spacing of the pictures is the same for every start.
    const std::int64_t startSteps = (run.startUs + kPageClockStepUs / 2) / kPageClockStepUs;
    return (startSteps + StepsAt(run, picture)) * kPageClockStepUs;
}

std::int64_t FirstPictureAt(const OfflineRun& run, std::int64_t atUs) {
    if (atUs <= PicturePageTimeUs(run, 0)) return 0;
    // A first guess from the exact times, then the rounding's step either way.
    const __int128 elapsed = static_cast<__int128>(atUs - run.startUs) * run.rateNumerator;
    // At 25/1 from 0, a time of 100000 us gives 2; picture 2 stands near 80000, so the second loop
    // moves on to 3.
    std::int64_t picture =
        static_cast<std::int64_t>(elapsed / (static_cast<__int128>(run.rateDenominator) * 1000000));
    while (picture > 0 && PicturePageTimeUs(run, picture - 1) >= atUs) --picture;
    while (PicturePageTimeUs(run, picture) < atUs) ++picture;
    return picture;
}

std::string FormatOfflineRun(const OfflineRun& run) {
    return std::to_string(run.rateNumerator) + "/" + std::to_string(run.rateDenominator) + "," +
           std::to_string(run.startUs) + "," + std::to_string(run.pictures) + "," + std::to_string(run.first);
}

std::optional<OfflineRun> ParseOfflineRun(std::string_view text) {
    std::vector<std::int64_t> values;
    std::size_t at = 0;
    // The last pass has no separator and must use up the rest, so a sixth value is refused, as are
    // an empty field and a number too large for 64 bits.
    for (const char separator : {'/', ',', ',', ',', '\0'}) {
        const std::size_t end = separator == '\0' ? text.size() : text.find(separator, at);
        if (end == std::string_view::npos) return std::nullopt;
        std::int64_t value = 0;
        const auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, value);
        if (error != std::errc() || stop != text.data() + end || end == at) return std::nullopt;
        values.push_back(value);
        at = end + 1;
    }
    const OfflineRun run{values[0], values[1], values[2], values[3], values[4]};
    if (!OfflineRunError(run).empty()) return std::nullopt;
    return run;
}

}  // namespace frame
