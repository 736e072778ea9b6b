#pragma once
// The shared program of the benchmarks, and a console reporter that keeps
// each benchmark's time (the median of its repetitions) so a program can
// print the ratio of a measured path to its baseline from the same run.

#include "hostsim/testing.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // One repetition's time, replaced by the median once there are several:
    // a single run swings with the machine's other load.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                times[r.run_name.str()] = r.GetAdjustedRealTime();
                medians.insert(r.run_name.str());
            } else if (r.run_type == Run::RT_Iteration && !medians.count(r.benchmark_name())) {
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
        std::fflush(stdout);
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
    std::set<std::string> medians;
};

// A memcpy of a frame's bytes (full) or of one 64 × 64 part: the baseline
// of the off-screen paint paths.
inline void memcpyBytes(benchmark::State &state, int w, int h, bool full)
{
    const size_t bytes = full ? size_t(w) * h * 4 : size_t(64) * 64 * 4;
    std::vector<uint8_t> from(bytes, 0x7F), to(bytes, 0x01);
    // Both buffers are in memory before the clock runs, as a frame's are.
    std::memcpy(to.data(), from.data(), bytes);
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
    // Each line goes out as it is printed, so a run that is stopped keeps
    // what it had measured.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    hostsim::setLogEcho(false);
    // Five repetitions unless the command line says otherwise; the ratios
    // use their medians.
    std::vector<char *> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
    if (!repetitionsGiven) {
        args.insert(args.begin() + 1, aggregatesOnly);
        args.insert(args.begin() + 1, repetitions);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter);
    std::fflush(stdout);
    return 0;
}

} // namespace vbench
