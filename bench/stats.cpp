#include "stats.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vemo_bench {

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<double> Samples::Sorted() const {
  std::vector<double> sorted = values_;
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

double Samples::Rank(double fraction) const {
  if (values_.empty()) return NAN;
  const std::vector<double> sorted = Sorted();
  const size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

double Samples::Median() const {
  if (values_.empty()) return NAN;
  const std::vector<double> sorted = Sorted();
  const size_t n = sorted.size();
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
}

double Samples::P95() const { return Rank(0.95); }

double StatusMiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
  }
  return NAN;
}

std::string Fixed(double value, int decimals) {
  if (std::isnan(value)) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string MedianAndP95(const Samples& samples, int decimals) {
  if (samples.empty()) return "-";
  return Fixed(samples.Median(), decimals) + " / " + Fixed(samples.P95(), decimals);
}

std::string Ratio(double a, double b) {
  if (std::isnan(a) || std::isnan(b) || b == 0.0) return "-";
  return Fixed(a / b, 2) + "x";
}

void Table::Print() const {
  std::vector<size_t> widths(header_.size(), 3);
  auto widen = [&widths](const std::vector<std::string>& row) {
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  };
  widen(header_);
  for (const auto& row : rows_) widen(row);
  auto print = [&widths](const std::vector<std::string>& row) {
    std::printf("|");
    for (size_t i = 0; i < widths.size(); ++i) {
      const std::string& cell = i < row.size() ? row[i] : std::string();
      // Text left, figures right, as a reader scans them.
      const size_t digit = !cell.empty() && cell[0] == '-' ? 1 : 0;
      const bool figure = cell == "-" || (cell.size() > digit && std::isdigit(static_cast<unsigned char>(cell[digit])));
      std::printf(figure ? " %*s |" : " %-*s |", static_cast<int>(widths[i]), cell.c_str());
    }
    std::printf("\n");
  };
  print(header_);
  std::printf("|");
  for (size_t w : widths) std::printf("%s|", std::string(w + 2, '-').c_str());
  std::printf("\n");
  for (const auto& row : rows_) print(row);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace vemo_bench
