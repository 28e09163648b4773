// Conversions of doubles to 32-bit integers with a defined result for every input:
// NaN gives 0 and values beyond the range saturate, so no conversion is undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncation toward zero.
inline int32_t TruncateToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Rounding as the geometry defines it: floor(v + 0.5), so halves go up.
inline int32_t RoundToInt32(double v) { return TruncateToInt32(std::floor(v + 0.5)); }

// True when v truncates toward zero to a value inside the 32-bit range.
inline bool FitsInt32(double v) { return v > -2147483649.0 && v < 2147483648.0; }
