#include "scene/sample_convert.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace vemo::component {
namespace {

template <typename In, typename Out>
void ConvertAs(const std::byte* packed, int32_t columns, int32_t rows, int32_t channels, const WindowRead& read,
               int32_t firstRow) {
  const auto* in = reinterpret_cast<const In*>(packed);
  for (int32_t r = 0; r < rows; ++r) {
    std::byte* line = read.data + (firstRow + r) * read.lineSpacing;
    for (int32_t c = 0; c < columns; ++c) {
      for (int32_t i = 0; i < channels; ++i) {
        const uint32_t v = *in++;
        Out out;
        if constexpr (sizeof(Out) < sizeof(uint32_t) && std::is_integral_v<Out>) {
          out = static_cast<Out>(std::min<uint32_t>(v, std::numeric_limits<Out>::max()));
        } else {
          out = static_cast<Out>(v);
        }
        // The caller's spacings need not keep samples aligned.
        std::memcpy(line + c * read.pixelSpacing + i * read.bandSpacing, &out, sizeof out);
      }
    }
  }
}

template <typename In>
void ConvertFrom(const std::byte* packed, int32_t columns, int32_t rows, int32_t channels, const WindowRead& read,
                 int32_t firstRow) {
  switch (read.format) {
    case SampleFormat::UInt8: ConvertAs<In, uint8_t>(packed, columns, rows, channels, read, firstRow); break;
    case SampleFormat::UInt16: ConvertAs<In, uint16_t>(packed, columns, rows, channels, read, firstRow); break;
    case SampleFormat::Int16: ConvertAs<In, int16_t>(packed, columns, rows, channels, read, firstRow); break;
    case SampleFormat::Float32: ConvertAs<In, float>(packed, columns, rows, channels, read, firstRow); break;
  }
}

}  // namespace

void ConvertSamples(const std::byte* packed, int32_t sampleBytes, int32_t columns, int32_t rows, int32_t channels,
                    const WindowRead& read, int32_t firstRow) {
  if (sampleBytes == 1) {
    ConvertFrom<uint8_t>(packed, columns, rows, channels, read, firstRow);
  } else {
    ConvertFrom<uint16_t>(packed, columns, rows, channels, read, firstRow);
  }
}

}  // namespace vemo::component
