#pragma once
// The shared program of the benchmarks, and a console reporter that keeps
// each run's time so a program can print the ratio of a measured path to
// its baseline from the same run.

#include "hostsim/testing.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Iteration)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // Time of measured / time of baseline, or a negative value when either
    // did not run.
    double ratio(const std::string &measured, const std::string &baseline) const
    {
        const auto a = times.find(measured), b = times.find(baseline);
        if (a == times.end() || b == times.end() || b->second <= 0)
            return -1;
        return a->second / b->second;
    }

    void printRatio(const std::string &measured, const std::string &baseline, double aim) const
    {
        const double r = ratio(measured, baseline);
        if (r >= 0)
            std::printf("ratio %-32s / %-22s = %.2f (aim <= %.1f)\n", measured.c_str(), baseline.c_str(), r, aim);
    }

    // Both times per item of a batch of batch items, then the ratio.
    void printPerItem(const char *item, const char *measuredName, const std::string &measured,
                      const std::string &baseline, int batch, double aim) const
    {
        if (ratio(measured, baseline) >= 0)
            std::printf("per %s: %s %.3f us, bare queued call %.3f us\n", item, measuredName,
                        times.at(measured) / batch, times.at(baseline) / batch);
        printRatio(measured, baseline, aim);
    }

    std::map<std::string, double> times;
};

// A memcpy of a frame's bytes (full) or of one 64 × 64 part: the baseline
// of the off-screen paint paths.
inline void memcpyBytes(benchmark::State &state, int w, int h, bool full)
{
    const size_t bytes = full ? size_t(w) * h * 4 : size_t(64) * 64 * 4;
    std::vector<uint8_t> from(bytes, 0x7F), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// The whole program around the benchmarks: an offscreen QApplication, a
// quiet host log, the runs, then report(reporter) for the ratios.
template <class Report>
int runBenchmarks(int argc, char **argv, Report report)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    hostsim::setLogEcho(false);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter);
    return 0;
}

} // namespace vbench
