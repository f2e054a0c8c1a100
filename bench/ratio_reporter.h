// Prints, after the usual table, how much longer one benchmark took than
// another: the pair a target is stated for. With repetitions, the means.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pik_bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string measured, std::string reference, std::string label)
      : measured_(std::move(measured)), reference_(std::move(reference)), label_(std::move(label)) {}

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
    auto m = times_.find(measured_), r = times_.find(reference_);
    if (m != times_.end() && r != times_.end() && r->second > 0)
      std::printf("%s: %.2fx\n", label_.c_str(), m->second / r->second);
  }

 private:
  std::string measured_, reference_, label_;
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
