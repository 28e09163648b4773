#include "formats/common/channel_pack.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vemo::component {
namespace {

// Three 8-bit samples to three channels (RGB to the display's BGR) is the common case: five
// pixels at a time with one byte shuffle where the processor has one.
void PermuteThreeScalar(const uint8_t* in, uint8_t* out, int32_t width, const int32_t* bands) {
  const int32_t b0 = bands[0], b1 = bands[1], b2 = bands[2];
  for (int32_t x = 0; x < width; ++x) {
    out[3 * x] = in[3 * x + b0];
    out[3 * x + 1] = in[3 * x + b1];
    out[3 * x + 2] = in[3 * x + b2];
  }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) void PermuteThreeShuffled(const uint8_t* in, uint8_t* out, int32_t width,
                                                           const int32_t* bands) {
  alignas(16) uint8_t order[16];
  for (int p = 0; p < 5; ++p) {
    for (int i = 0; i < 3; ++i) order[3 * p + i] = static_cast<uint8_t>(3 * p + bands[i]);
  }
  order[15] = 15;
  const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
  int32_t x = 0;
  // Each step reads and writes 16 bytes and keeps 15: the 16th is the next step's first.
  for (; x + 6 <= width; x += 5) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(pixels, mask));
  }
  PermuteThreeScalar(in + 3 * x, out + 3 * x, width - x, bands);
}

void PermuteThree(const uint8_t* in, uint8_t* out, int32_t width, const int32_t* bands) {
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  (shuffle ? PermuteThreeShuffled : PermuteThreeScalar)(in, out, width, bands);
}
#else
void PermuteThree(const uint8_t* in, uint8_t* out, int32_t width, const int32_t* bands) {
  PermuteThreeScalar(in, out, width, bands);
}
#endif

template <typename Sample>
void PackRows(const std::byte* in, std::ptrdiff_t inRowBytes, int32_t samples, const int32_t* bands, int32_t bandCount,
              tiles::Tile* tile) {
  bool identity = bandCount == samples;
  for (int32_t i = 0; identity && i < bandCount; ++i) identity = bands[i] == i;
  for (int32_t y = 0; y < tile->height; ++y) {
    const auto* row = reinterpret_cast<const Sample*>(in + y * inRowBytes);
    auto* out = reinterpret_cast<Sample*>(tile->pixels.get() + y * tile->RowBytes());
    if (identity) {
      std::memcpy(out, row, static_cast<size_t>(tile->RowBytes()));
    } else if (sizeof(Sample) == 1 && samples == 3 && bandCount == 3) {
      PermuteThree(reinterpret_cast<const uint8_t*>(row), reinterpret_cast<uint8_t*>(out), tile->width, bands);
    } else {
      for (int32_t x = 0; x < tile->width; ++x) {
        for (int32_t i = 0; i < bandCount; ++i) out[x * bandCount + i] = row[x * samples + bands[i]];
      }
    }
  }
}

template <typename Sample>
void PackPlanesAs(const int32_t* const* planes, const int32_t* bands, int32_t bandCount, tiles::Tile* tile) {
  constexpr int32_t kMax = Sample(~Sample{0});
  const std::size_t pixels = static_cast<std::size_t>(tile->width) * static_cast<std::size_t>(tile->height);
  auto* out = reinterpret_cast<Sample*>(tile->pixels.get());
  for (int32_t i = 0; i < bandCount; ++i) {
    const int32_t* in = planes[bands[i]];
    for (std::size_t p = 0; p < pixels; ++p) {
      out[p * static_cast<std::size_t>(bandCount) + static_cast<std::size_t>(i)] =
          static_cast<Sample>(std::clamp<int32_t>(in[p], 0, kMax));
    }
  }
}

}  // namespace

void PackInterleaved(const std::byte* in, std::ptrdiff_t inRowBytes, int32_t samples, const int32_t* bands,
                     int32_t bandCount, tiles::Tile* tile) {
  if (tile->sampleBytes == 1) {
    PackRows<uint8_t>(in, inRowBytes, samples, bands, bandCount, tile);
  } else {
    PackRows<uint16_t>(in, inRowBytes, samples, bands, bandCount, tile);
  }
}

void PackPlanes(const int32_t* const* planes, const int32_t* bands, int32_t bandCount, tiles::Tile* tile) {
  if (tile->sampleBytes == 1) {
    PackPlanesAs<uint8_t>(planes, bands, bandCount, tile);
  } else {
    PackPlanesAs<uint16_t>(planes, bands, bandCount, tile);
  }
}

}  // namespace vemo::component
