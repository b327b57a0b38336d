#pragma once

// The host's picture rate as an exact fraction, so that a stream header and the tick times agree.

#include <cstdint>

namespace host {

struct FrameRate {
    std::int32_t numerator = 25;
    std::int32_t denominator = 1;

    double PerSecond() const { return static_cast<double>(numerator) / denominator; }
    // The host time of `tick`, tick 0 being the start of the run.
    double SecondsAt(std::int64_t tick) const { return static_cast<double>(tick) * denominator / numerator; }
    bool operator==(const FrameRate&) const = default;
};

}  // namespace host
