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
      if (mean || (r.run_type == Run::RT_Iteration && r.iterations > 0 && !means_.count(name)))
        times_[name] = r.GetAdjustedRealTime();
      if (mean) means_.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const Ratio& ratio : ratios_) {
      auto m = times_.find(ratio.measured), r = times_.find(ratio.reference);
      if (m != times_.end() && r != times_.end() && r->second > 0)
        std::printf("%s: %.2fx\n", ratio.label.c_str(), m->second / r->second);
    }
  }

 private:
  std::vector<Ratio> ratios_;
  std::map<std::string, double> times_;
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
