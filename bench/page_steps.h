#pragma once

// How evenly page time moves from picture to picture: a picture that shows the page one period after the
// previous one is what the viewer should see; a step of another size is judder.

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

// A step further from the period than this counts as uneven.
inline constexpr double kStepToleranceMs = 2.0;

struct StepFigures {
    std::size_t steps = 0;
    double medianMs = 0;
    double unevenShare = 0;  // of the steps, those off the period by more than the tolerance
};

// `pageTimesMs`: the page time shown by each picture in turn.
inline StepFigures PageSteps(const std::vector<double>& pageTimesMs, double periodMs) {
    StepFigures figures;
    if (pageTimesMs.size() < 2) return figures;
    std::vector<double> steps;
    std::size_t uneven = 0;
    for (std::size_t k = 1; k < pageTimesMs.size(); ++k) {
        const double step = pageTimesMs[k] - pageTimesMs[k - 1];
        steps.push_back(step);
        if (std::abs(step - periodMs) > kStepToleranceMs) ++uneven;
    }
    figures.steps = steps.size();
    std::nth_element(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                     steps.end());
    figures.medianMs = steps[steps.size() / 2];
    figures.unevenShare = static_cast<double>(uneven) / static_cast<double>(figures.steps);
    return figures;
}

}  // namespace bench
