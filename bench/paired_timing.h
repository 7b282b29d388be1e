// Times of a subject and its reference taken in alternating pairs within
// one run, so that the machine's load weighs on both alike. The counters
// give the best and the median of each and their ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velt::bench {

class PairedTiming {
public:
    // At least this many pairs make a figure.
    static constexpr int kMinPairs = 5;

    void Add(double subjectMs, double referenceMs) {
        subject_.push_back(subjectMs);
        reference_.push_back(referenceMs);
    }

    // Counters named after the subject and the reference ("apply", "cp_r").
    void Report(benchmark::State& state, const std::string& subject, const std::string& reference) const {
        if (subject_.size() < kMinPairs) {
            state.SkipWithError("fewer than 5 pairs");
            return;
        }
        double sBest = Best(subject_), rBest = Best(reference_);
        double sMedian = Median(subject_), rMedian = Median(reference_);
        state.counters[subject + "_best_ms"] = sBest;
        state.counters[reference + "_best_ms"] = rBest;
        state.counters[subject + "_median_ms"] = sMedian;
        state.counters[reference + "_median_ms"] = rMedian;
        state.counters["ratio_best"] = sBest / rBest;
        state.counters["ratio_median"] = sMedian / rMedian;
    }

private:
    static double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::vector<double> subject_, reference_;
};

}  // namespace velt::bench
