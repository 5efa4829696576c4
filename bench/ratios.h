// Benchmarks beside their references: after the usual table, each pair named
// with ZZ_RATIO prints the benchmark's CPU time per iteration as a multiple
// of its reference's (below 1: faster than the reference), so that the
// standing reads without arithmetic.  A source that uses it ends with
// ZZ_BENCH_MAIN() in place of the library's main.
#pragma once
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zzbench {

struct Ratio {
    std::string subject, reference;
};

inline std::vector<Ratio>& Ratios() {
    static std::vector<Ratio> ratios;
    return ratios;
}

// Colours only on a terminal, and never when asked for none.
inline benchmark::ConsoleReporter::OutputOptions Options(int argc, char** argv) {
    bool colour = isatty(STDOUT_FILENO) != 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--benchmark_color=false") == 0) colour = false;
    return colour ? benchmark::ConsoleReporter::OO_Defaults : benchmark::ConsoleReporter::OO_Tabular;
}

// Returns a value so that pairs can be named at namespace scope.
inline int Compare(const std::string& subject, const std::string& reference) {
    Ratios().push_back({subject, reference});
    return 0;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") times_[run.run_name.str()] = run.GetAdjustedCPUTime();
            } else if (run.iterations > 0) {
                times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        bool header = false;
        for (const Ratio& r : Ratios()) {
            auto s = times_.find(r.subject), ref = times_.find(r.reference);
            if (s == times_.end() || ref == times_.end() || ref->second <= 0) continue;
            if (!header) std::printf("\n%-8s %s\n", "ratio", "benchmark / reference");
            header = true;
            std::printf("%-8.2f %s / %s\n", s->second / ref->second, r.subject.c_str(), r.reference.c_str());
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace zzbench

#define ZZ_RATIO_CAT2(a, b) a##b
#define ZZ_RATIO_CAT(a, b) ZZ_RATIO_CAT2(a, b)
#define ZZ_RATIO(subject, reference) \
    static const int ZZ_RATIO_CAT(zz_ratio_, __LINE__) = zzbench::Compare(subject, reference)

#define ZZ_BENCH_MAIN()                                    \
    int main(int argc, char** argv) {                      \
        const auto options = zzbench::Options(argc, argv); \
        benchmark::Initialize(&argc, argv);                \
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
        zzbench::RatioReporter reporter(options);          \
        benchmark::RunSpecifiedBenchmarks(&reporter);      \
        benchmark::Shutdown();                             \
        return 0;                                          \
    }
