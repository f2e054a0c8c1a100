// Prints, after the usual table, how much longer one benchmark took than
// another: the pairs a target is stated for. With repetitions, the means.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pik_bench {

struct Ratio {
  std::string measured, reference, label;
  // A counter of both runs (a peak memory, say) instead of their times.
  std::string counter;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string measured, std::string reference, std::string label)
      : ratios_{{std::move(measured), std::move(reference), std::move(label)}} {}
  explicit RatioReporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string& name = r.run_name.function_name;
      const bool mean = r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean";
      if (mean || (r.run_type == Run::RT_Iteration && r.iterations > 0 && !means_.count(name))) {
        times_[name] = r.GetAdjustedRealTime();
        for (const auto& [counter, value] : r.counters) counters_[name + "/" + counter] = value;
      }
      if (mean) means_.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& ratio : ratios_) {
      const std::map<std::string, double>& figures = ratio.counter.empty() ? times_ : counters_;
      const std::string suffix = ratio.counter.empty() ? "" : "/" + ratio.counter;
      auto m = figures.find(ratio.measured + suffix), r = figures.find(ratio.reference + suffix);
      if (m != figures.end() && r != figures.end() && r->second > 0)
        std::printf("%s: %.2fx\n", ratio.label.c_str(), m->second / r->second);
    }
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_;
  std::map<std::string, double> counters_;  // "name/counter"
  std::set<std::string> means_;
};

// main() of a benchmark program that ends with that ratio.
inline int RunWithRatio(int argc, char** argv, RatioReporter reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace pik_bench
