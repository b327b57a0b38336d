#pragma once

// Runs the registered Google benchmarks, then prints each measured case against its baseline from the
// same run and, last, "NAME: ratio=R" with the worst of the ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

class CapturingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const {
        auto found = m_seconds.find(name);
        return found == m_seconds.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_seconds;
};

// Each pair is (measured benchmark, its baseline). Returns the process exit code.
inline int RunWithRatios(int argc, char** argv, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& pairs) {
    benchmark::Initialize(&argc, argv);
    CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double worst = 0.0;
    for (const auto& [measured, baseline] : pairs) {
        const double base = reporter.Time(baseline);
        if (base <= 0.0 || reporter.Time(measured) <= 0.0) {
            std::fprintf(stderr, "%s: %s or %s did not run\n", name.c_str(), measured.c_str(),
                         baseline.c_str());
            return 1;
        }
        const double ratio = reporter.Time(measured) / base;
        std::printf("%s / %s = %.3f\n", measured.c_str(), baseline.c_str(), ratio);
        worst = std::max(worst, ratio);
    }
    std::printf("%s: ratio=%.3f\n", name.c_str(), worst);
    std::fflush(stdout);
    return 0;
}

}  // namespace bench
