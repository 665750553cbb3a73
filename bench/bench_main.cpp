// vekg-bench: runs the benchmarks (Google Benchmark's own table first), then
// prints a summary: each graph's end-to-end time beside its encode floor and
// their ratio, peak heap beside the frame buffer, the primitives, and the
// powerline graph's growth from 1 000 to 1 000 000 pairs.
//   vekg-bench [benchmark flags]   run and summarise (median CPU time)
//   vekg-bench --once NAME         one warm-up and one measured call of a graph
//                                  (for callgrind's --toggle-collect=benchMeasuredCall)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_common.h"

namespace
{

// Records the CPU time per iteration of every run, in seconds, by name: the
// median aggregate when there were repetitions, else the run itself.
class SummaryReporter : public benchmark::ConsoleReporter
{
  public:
    // Called during the run with batches of finished results. Each batch still goes to the base
    // class, which prints the usual table, and the times are kept in memory for printSummary.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // A failed run leaves no entry, so time() returns -1 for it unless another run of that
            // name succeeded.
            if (run.error_occurred)
                continue;
            // The key is the function name plus its arguments, such as "powerline_pairs/1000" or
            // "lines_10000/pen:1/dashed:0"; the lookups in printSummary must spell it the same
            // way.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            // The adjusted time is per iteration in the benchmark's own unit; dividing by the
            // unit's multiplier gives seconds, so 2500 microseconds / 1e6 = 0.0025.
            const double seconds =
                run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Aggregate) {
                // Mean, deviation and other aggregates are dropped, so they can't overwrite the
                // median under the same key.
                if (run.aggregate_name == "median")
                    median_[name] = seconds;
            } else {
                // Several plain runs under one name keep the fastest; time() uses it only when no
                // median exists.
                auto it = single_.find(name);
                if (it == single_.end() || seconds < it->second)
                    single_[name] = seconds;
            }
        }
    }

    // Seconds per call, or a negative value when the benchmark did not run.
    double time(const std::string &name) const
    {
        auto m = median_.find(name);
        if (m != median_.end())
            return m->second;
        auto s = single_.find(name);
        return s != single_.end() ? s->second : -1.0;
    }

    void printSummary() const
    {
        std::printf("\nSummary (CPU time per call; the median of the repetitions)\n");
        std::printf("%-14s %12s %12s %7s %12s %12s %14s\n", "graph", "end-to-end", "encode floor",
                    "ratio", "peak heap", "frame", "peak - frame");
        for (const char *g :
             {"linestats", "history", "temperature", "powerline", "linestats_8192"}) {
            const std::string key = std::string("graph/") + g;
            const double e2e = time(key + "/end_to_end"), floor = time(key + "/encode_floor");
            // A filtered-out graph has neither time and gets no row; with just one of them the
            // ratio prints as 0.00.
            if (e2e < 0 && floor < 0)
                continue;
            // find() avoids inserting an entry; the default Extra has zero sizes and identical
            // true, so no warning is printed for a graph without figures.
            const auto x = extras().find(key);
            const Extra e = x != extras().end() ? x->second : Extra{};
            // The sizes are converted to double before subtracting because an unsigned difference
            // would wrap when the peak is below the frame. A 960 x 600 frame is 576000 bytes, or
            // 562.5 KiB.
            std::printf("%-14s %9.3f ms %9.3f ms %7.2f %8.1f KiB %8.1f KiB %10.1f KiB%s\n", g,
                        e2e * 1e3, floor * 1e3, floor > 0 && e2e > 0 ? e2e / floor : 0.0,
                        e.peakHeap / 1024.0, e.frameBytes / 1024.0,
                        (double(e.peakHeap) - double(e.frameBytes)) / 1024.0,
                        e.identical ? "" : "  (floor file differs!)");
        }
        std::printf("\n%-30s %14s\n", "primitive", "time per call");
        for (const auto &name : primitiveNames()) {
            const double t = time(name);
            if (t >= 0)
                std::printf("%-30s %11.3f ms\n", name.c_str(), t * 1e3);
        }
        std::printf("\n%-10s %12s %12s %12s\n", "pairs", "time", "x previous", "peak heap");
        double previous = -1;
        for (const char *n : {"1000", "10000", "100000", "1000000"}) {
            const std::string key = std::string("powerline_pairs/") + n;
            const double t = time(key);
            if (t < 0) {
                // Forgetting the last time keeps each ratio between neighbouring counts: if 10000
                // did not run, 100000 shows "-" rather than its growth over 1000.
                previous = -1;
                continue;
            }
            const auto x = extras().find(key);
            const double peak = x != extras().end() ? x->second.peakHeap / 1024.0 : 0.0;
            if (previous > 0)
                std::printf("%-10s %9.3f ms %12.2f %8.1f KiB\n", n, t * 1e3, t / previous, peak);
            else
                std::printf("%-10s %9.3f ms %12s %8.1f KiB\n", n, t * 1e3, "-", peak);
            previous = t;
        }
    }

  private:
    // These must match the names and argument labels set in registerPrimitiveBenchmarks; a name
    // that doesn't match just loses its row, since time() is then negative.
    static std::vector<std::string> primitiveNames()
    {
        std::vector<std::string> names = {"fill/full_surface"};
        for (const char *pen : {"1", "3", "7"})
            for (const char *dashed : {"0", "1"})
                names.push_back(std::string("lines_10000/pen:") + pen + "/dashed:" + dashed);
        names.push_back("circles_1000");
        names.push_back("text_10000/font:1");
        names.push_back("text_10000/font:2");
        return names;
    }

    std::map<std::string, double> median_, single_;
};

} // namespace

// Being extern "C" and noinline keeps a plain symbol that callgrind can toggle on, so the warm-up,
// which calls benchOneCall directly, stays out of the count.
extern "C" __attribute__((noinline)) int32_t benchMeasuredCall(const char *name, const char *base)
{
    return benchOneCall(name, base);
}

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--once") == 0) {
        if (argc != 3) {
            std::fprintf(stderr,
                         "usage: vekg-bench --once linestats|history|temperature|powerline\n");
            return 2;
        }
        const std::string base = benchDir() + "/" + argv[2];
        // The first call pays for one-time setup such as the static week block, leaving the
        // measured call without it.
        const int32_t warm = benchOneCall(argv[2], base.c_str());
        const int32_t status = benchMeasuredCall(argv[2], base.c_str());
        removeBenchDir();
        // An unknown graph name also ends here, as benchOneCall returns -1.
        if (warm != 0 || status != 0) {
            std::fprintf(stderr, "vekg-bench: %s failed\n", argv[2]);
            return 1;
        }
        return 0;
    }

    // Defaults first, so that flags given on the command line win.
    std::vector<char *> args = {argv[0]};
    // Writable arrays, because Initialize takes char pointers that are not const.
    static char reps[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(reps);
    args.push_back(aggregates);
    args.push_back(interleave);
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int n = int(args.size());
    // Initialize removes the flags it recognises and lowers n, so whatever remains after the
    // program name is unknown.
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 2;

    registerGraphBenchmarks();
    registerPrimitiveBenchmarks();
    // benchDir() creates the directory here, after the flag check, so a mistyped flag leaves
    // nothing behind.
    std::printf("pictures in %s\n", benchDir().c_str());
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    removeBenchDir();
    return 0;
}
