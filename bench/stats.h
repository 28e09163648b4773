// Timing samples and the tables the benchmark prints (Markdown, so they paste into the docs).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vemo_bench {

using Clock = std::chrono::steady_clock;

// Milliseconds since `start`.
double MsSince(Clock::time_point start);

// A set of timings in milliseconds.
class Samples {
 public:
  void Add(double ms) { values_.push_back(ms); }
  bool empty() const { return values_.empty(); }
  const std::vector<double>& values() const { return values_; }
  double Median() const;
  // The 95th percentile, nearest rank.
  double P95() const;

 private:
  std::vector<double> Sorted() const;
  double Rank(double fraction) const;
  std::vector<double> values_;
};

// "a / b" formatted as "0.42x", or "-" when either is missing.
std::string Ratio(double a, double b);
// A number with a fixed count of decimals.
std::string Fixed(double value, int decimals);
// "median / p95" with two decimals (or as many as given), or "-" when there are no samples.
std::string MedianAndP95(const Samples& samples, int decimals = 2);

// Makes the bytes behind `p` count as read, so that the compiler keeps a copy into them.
inline void KeepWritten(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

// A "Vm...:" figure of /proc/self/status (VmRSS, VmHWM) in MiB, or NaN.
double StatusMiB(const std::string& field);

class Table {
 public:
  explicit Table(std::vector<std::string> header) : header_(std::move(header)) {}
  void AddRow(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  // Prints the table to stdout with its columns aligned.
  void Print() const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace vemo_bench
