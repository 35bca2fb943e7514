#pragma once
// A console reporter that keeps each benchmark's time, so that a run can print how one
// measurement compares with its baseline measured in the same run.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_support {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the library's own reporter does.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    /// Prints "LABEL: R times BASELINE (goal: GOAL or less)" when both were run.
    void PrintRatio(const std::string& ours, const std::string& baseline, const char* label, const char* baselineName,
                    double goal) const {
        auto a = m_times.find(ours), b = m_times.find(baseline);
        if (a != m_times.end() && b != m_times.end() && b->second > 0)
            std::printf("%s: %.2f times %s (goal: %.1f or less)\n", label, a->second / b->second, baselineName, goal);
    }

    /// Prints "LABEL: A us against B us, R times" when both were run.
    void PrintCost(const std::string& ours, const std::string& baseline, const char* label) const {
        auto a = m_times.find(ours), b = m_times.find(baseline);
        if (a != m_times.end() && b != m_times.end() && b->second > 0)
            std::printf("%s: %.1f us against %.1f us, %.1f times\n", label, a->second / 1e3, b->second / 1e3,
                        a->second / b->second);
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace bench_support
