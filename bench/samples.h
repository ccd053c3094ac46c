// A console reporter that keeps every sample's time per iteration, by benchmark name, so that a
// summary can compare medians: one slow sample on a busy machine then decides nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The middle value; 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class SampleReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
      samples_[run.run_name.function_name].push_back(run.real_accumulated_time / run.iterations);
    }
  }
  // Seconds per iteration, the median of the benchmark's samples; 0 when it has none.
  double median(const std::string& name) const {
    auto found = samples_.find(name);
    return found == samples_.end() ? 0 : ::median(found->second);
  }
  std::map<std::string, double> medians() const {
    std::map<std::string, double> result;
    for (const auto& [name, times] : samples_) result[name] = median(name);
    return result;
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
};
