#pragma once

// An offline run: pictures made one after another on the page's own time instead of the wall clock.
// Picture n shows page time start + n / rate, the next is made only once the last has been taken, and
// time in the page moves on only from one picture to the next. The host asks for a run, the element
// hands it to the renderer as one switch, and both count pictures by the same rule.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace frame {

// The renderer's switch that carries a run: --offline=NUM/DEN,START_US,PICTURES,FIRST.
inline constexpr const char* kOfflineSwitch = "offline";

// The finest step of time a page is shown: the engine's clocks give scripts 0.1 ms, rounding up or down
// by a secret of each page process's own when a time falls between two steps. A picture's page time
// is therefore put on this grid, so that every run shows its pages the same times.
inline constexpr std::int64_t kPageClockStepUs = 100;

// The rates a run may have, as for a host's clock (common/picture_clock.h), and the longest start.
inline constexpr std::int64_t kMaxOfflineRateTerm = 1000000;
inline constexpr std::int64_t kMaxOfflineStartUs = std::int64_t{24} * 3600 * 1000000;

struct OfflineRun {
    std::int64_t rateNumerator = 25;
    std::int64_t rateDenominator = 1;
    std::int64_t startUs = 0;   // page time of picture 0
    std::int64_t pictures = 0;  // how many are made; 0: until the run is stopped
    std::int64_t first = 0;     // the first picture this renderer makes (later ones resume a run)

    bool operator==(const OfflineRun&) const = default;
};

// Empty when the run can be made: a rate of 0.1 to 1000 a second with terms of 1 to kMaxOfflineRateTerm,
// a start of 0 to 24 hours, no negative count, a first picture within the run. Otherwise why not.
std::string OfflineRunError(const OfflineRun& run);

// Page time of picture n in microseconds: start + n / rate, to the nearest kPageClockStepUs.
std::int64_t PicturePageTimeUs(const OfflineRun& run, std::int64_t picture);

// The first picture whose page time is `atUs` or later: an action timed at atUs is first seen in it.
std::int64_t FirstPictureAt(const OfflineRun& run, std::int64_t atUs);

// Whether picture n is past the run's end.
inline bool PastEnd(const OfflineRun& run, std::int64_t picture) {
    return run.pictures > 0 && picture >= run.pictures;
}

std::string FormatOfflineRun(const OfflineRun& run);
// Nothing for a text that is not a run OfflineRunError takes.
std::optional<OfflineRun> ParseOfflineRun(std::string_view text);

}  // namespace frame
