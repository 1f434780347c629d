// The console reporter of the side-by-side benchmarks: it also keeps each
// run's figures by benchmark name, for the ratios printed after the runs, and
// every repetition's, for their spread. InterleavedArgs makes the runs of both
// sides alternate (Google Benchmark's random interleaving) over repetitions,
// unless the command line says otherwise.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zvbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> bytes_per_second;  // where the run counted bytes
  std::map<std::string, double> ms;                // real time per iteration
  // Every repetition's real and CPU time per iteration and bytes per second,
  // in order.
  std::map<std::string, std::vector<double>> ms_runs, cpu_ms_runs, bytes_per_second_runs;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.str();
      ms[name] = r.GetAdjustedRealTime();
      ms_runs[name].push_back(r.GetAdjustedRealTime());
      cpu_ms_runs[name].push_back(r.GetAdjustedCPUTime());
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) {
        bytes_per_second[name] = it->second;
        bytes_per_second_runs[name].push_back(it->second);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The median and range of a's values divided by b's, pair by pair (the
// repetitions ran interleaved, so pair i ran at about the same time).
struct Spread {
  double median = 0, low = 0, high = 0;
  int pairs = 0;
};
inline Spread RatioSpread(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (b[i] > 0) r.push_back(a[i] / b[i]);
  Spread s;
  if (r.empty()) return s;
  std::sort(r.begin(), r.end());
  s.pairs = static_cast<int>(r.size());
  s.low = r.front(), s.high = r.back();
  s.median = r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
  return s;
}

inline void PrintSpread(const char* what, const Spread& s) {
  if (s.pairs > 0)
    std::printf("%s: ratio %.2f (median of %d interleaved pairs; range %.2f-%.2f)\n", what,
                s.median, s.pairs, s.low, s.high);
}

// argv with random interleaving and `repetitions` repetitions added, unless
// given; the strings live as long as the program.
inline std::vector<char*> InterleavedArgs(int argc, char** argv, int repetitions) {
  static std::vector<std::string> added;
  std::vector<char*> out(argv, argv + argc);
  bool interleave = false, reps = false;
  for (int i = 1; i < argc; ++i) {
    interleave |= std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    reps |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  }
  added.reserve(2);
  if (!interleave) added.push_back("--benchmark_enable_random_interleaving=true");
  if (!reps) added.push_back("--benchmark_repetitions=" + std::to_string(repetitions));
  for (std::string& a : added) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace zvbench
