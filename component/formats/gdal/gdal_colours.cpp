#include "formats/gdal/gdal_colours.h"

#include "core/reason.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vemo::component {
namespace {

constexpr std::array<uint8_t, 4> kTransparent{0, 0, 0, 0};

bool ReadPaletteTable(GDALColorTableH table, GDALDataType type, GdalColours* colours) {
  if (type != GDT_Byte && type != GDT_UInt16) {
    return Fail("a palette over %s samples: only 8- and 16-bit indices are shown", GDALGetDataTypeName(type));
  }
  const int count = std::min(GDALGetColorEntryCount(table), type == GDT_Byte ? 256 : 65536);
  if (count < 1) return Fail("the palette is empty");
  colours->palette.assign(type == GDT_Byte ? 256 : static_cast<size_t>(count), kTransparent);
  bool grey = true, opaque = true;
  for (int i = 0; i < count; ++i) {
    GDALColorEntry e{};
    if (GDALGetColorEntryAsRGB(table, i, &e) == 0) return Fail("palette entry %d cannot be given as RGB", i);
    const auto clamp = [](short v) { return static_cast<uint8_t>(std::clamp<int>(v, 0, 255)); };
    colours->palette[static_cast<size_t>(i)] = {clamp(e.c1), clamp(e.c2), clamp(e.c3), clamp(e.c4)};
    grey = grey && e.c1 == e.c2 && e.c2 == e.c3;
    opaque = opaque && e.c4 >= 255;
  }
  colours->paletteBands = !opaque ? 4 : grey ? 1 : 3;
  return true;
}

// Byte samples of fewer bits, as GDAL's NBITS says; 0 when they are whole bytes.
int32_t LowBits(GDALRasterBandH band) {
  if (GDALGetRasterDataType(band) != GDT_Byte) return 0;
  const char* nbits = GDALGetMetadataItem(band, "NBITS", "IMAGE_STRUCTURE");
  const int bits = nbits != nullptr ? std::atoi(nbits) : 8;
  return bits >= 1 && bits < 8 ? bits : 0;
}

std::byte* SampleAt(const WindowRead& read, int32_t column, int32_t row, int32_t band) {
  return read.data + row * read.lineSpacing + column * read.pixelSpacing + band * read.bandSpacing;
}

template <typename T>
T Load(const std::byte* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(std::byte* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// The caller's spacings need not keep samples aligned.
double Get(const std::byte* p, SampleFormat format) {
  switch (format) {
    case SampleFormat::UInt8: return Load<uint8_t>(p);
    case SampleFormat::UInt16: return Load<uint16_t>(p);
    case SampleFormat::Int16: return Load<int16_t>(p);
    case SampleFormat::Float32: return Load<float>(p);
  }
  return 0;
}

// `v` rounded and clamped to the format's range.
void Put(std::byte* p, SampleFormat format, double v) {
  const auto whole = [&](double lo, double hi) { return std::clamp(std::floor(v + 0.5), lo, hi); };
  switch (format) {
    case SampleFormat::UInt8: Store(p, static_cast<uint8_t>(whole(0, 255))); break;
    case SampleFormat::UInt16: Store(p, static_cast<uint16_t>(whole(0, 65535))); break;
    case SampleFormat::Int16: Store(p, static_cast<int16_t>(whole(-32768, 32767))); break;
    case SampleFormat::Float32: Store(p, static_cast<float>(v)); break;
  }
}

// A read of one of the file's bands (or its mask) over the same window, into a packed buffer.
WindowRead OneBand(const WindowRead& read, const int32_t* band, SampleFormat format, Resampling resampling,
                   std::byte* data, std::ptrdiff_t sampleBytes) {
  WindowRead one = read;
  one.bands = band;
  one.bandCount = 1;
  one.format = format;
  one.resampling = resampling;
  one.data = data;
  one.bandSpacing = one.pixelSpacing = sampleBytes;
  one.lineSpacing = sampleBytes * read.outWidth;
  one.shown = false;
  return one;
}

size_t PixelCount(const WindowRead& read) { return static_cast<size_t>(read.outWidth) * read.outHeight; }

bool Reads(const WindowRead& read, int32_t band) {
  return std::find(read.bands, read.bands + read.bandCount, band) != read.bands + read.bandCount;
}

bool ReadPalette(const GdalColours& colours, bool blend, const WindowRead& read, const GdalBandReader& reader) {
  std::vector<uint16_t> indices(PixelCount(read));
  const int32_t band = 0;
  if (!reader(OneBand(read, &band, SampleFormat::UInt16, Resampling::Nearest,
                      reinterpret_cast<std::byte*>(indices.data()), sizeof(uint16_t)),
              false)) {
    return false;
  }
  // A grey palette's one band is its red, which equals the others.
  for (int32_t r = 0; r < read.outHeight; ++r) {
    for (int32_t c = 0; c < read.outWidth; ++c) {
      const uint16_t index = indices[static_cast<size_t>(r) * read.outWidth + c];
      const std::array<uint8_t, 4>& e = index < colours.palette.size() ? colours.palette[index] : kTransparent;
      for (int32_t i = 0; i < read.bandCount; ++i) {
        const int32_t b = read.bands[i];
        const double v = b == 3 || !blend ? e[static_cast<size_t>(b)] : e[static_cast<size_t>(b)] * e[3] / 255.0;
        Put(SampleAt(read, c, r, i), read.format, v);
      }
    }
  }
  return true;
}

void ScaleLowBits(int32_t bits, const WindowRead& read) {
  const double top = (1 << bits) - 1;
  for (int32_t r = 0; r < read.outHeight; ++r) {
    for (int32_t c = 0; c < read.outWidth; ++c) {
      for (int32_t i = 0; i < read.bandCount; ++i) {
        std::byte* p = SampleAt(read, c, r, i);
        Put(p, read.format, std::min(Get(p, read.format), top) * 255.0 / top);
      }
    }
  }
}

void ClearSample(std::byte* p, SampleFormat format) {
  Put(p, format, format == SampleFormat::Float32 ? std::numeric_limits<double>::quiet_NaN() : 0.0);
}

// A sample whose band's mask is 0 reads as 0 (NaN in Float32). A palette's bands share the
// mask of the file's one band.
bool ApplyMasks(const GdalColours& colours, const WindowRead& read, const GdalBandReader& reader) {
  std::vector<uint8_t> mask(PixelCount(read));
  int32_t maskOf = -1;
  for (int32_t i = 0; i < read.bandCount; ++i) {
    const int32_t band = colours.palette.empty() ? read.bands[i] : 0;
    if (band != maskOf) {
      if (!reader(OneBand(read, &band, SampleFormat::UInt8, read.resampling,
                          reinterpret_cast<std::byte*>(mask.data()), 1),
                  true)) {
        return false;
      }
      maskOf = band;
    }
    for (int32_t r = 0; r < read.outHeight; ++r) {
      for (int32_t c = 0; c < read.outWidth; ++c) {
        if (mask[static_cast<size_t>(r) * read.outWidth + c] == 0) ClearSample(SampleAt(read, c, r, i), read.format);
      }
    }
  }
  return true;
}

// The read's bands over black by the alpha band: 8-bit samples blended, deeper ones cleared where
// alpha is 0.
bool ApplyAlpha(const GdalColours& colours, bool eightBit, const WindowRead& read, const GdalBandReader& reader) {
  std::vector<uint8_t> alpha(PixelCount(read));
  if (!reader(OneBand(read, &colours.alphaBand, SampleFormat::UInt8, read.resampling,
                      reinterpret_cast<std::byte*>(alpha.data()), 1),
              false)) {
    return false;
  }
  for (int32_t r = 0; r < read.outHeight; ++r) {
    for (int32_t c = 0; c < read.outWidth; ++c) {
      const uint8_t a = alpha[static_cast<size_t>(r) * read.outWidth + c];
      if (a == 255) continue;
      for (int32_t i = 0; i < read.bandCount; ++i) {
        std::byte* p = SampleAt(read, c, r, i);
        if (!eightBit) {
          if (a == 0) ClearSample(p, read.format);
        } else {
          Put(p, read.format, Get(p, read.format) * a / 255.0);
        }
      }
    }
  }
  return true;
}

}  // namespace

bool DescribeColours(GDALDatasetH dataset, GdalColours* colours) {
  const int bands = GDALGetRasterCount(dataset);
  GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
  GDALColorTableH table = GDALGetRasterColorTable(first);
  if (bands == 1 && table != nullptr && GDALGetRasterColorInterpretation(first) == GCI_PaletteIndex) {
    if (!ReadPaletteTable(table, GDALGetRasterDataType(first), colours)) return false;
  } else {
    colours->lowBits = LowBits(first);
    for (int b = 1; b <= bands && colours->alphaBand < 0; ++b) {
      if (GDALGetRasterColorInterpretation(GDALGetRasterBand(dataset, b)) == GCI_AlphaBand) colours->alphaBand = b - 1;
    }
  }
  // A mask made from the alpha band is the alpha band's business.
  for (int b = 1; b <= bands; ++b) {
    const int flags = GDALGetMaskFlags(GDALGetRasterBand(dataset, b));
    colours->masked = colours->masked || (flags & (GMF_ALL_VALID | GMF_ALPHA)) == 0;
  }
  return true;
}

int32_t ShownBandCount(const GdalColours& colours, int32_t fileBands) {
  return colours.palette.empty() ? fileBands : colours.paletteBands;
}

bool ReadShown(const GdalColours& colours, const RasterInfo& info, const WindowRead& read,
               const GdalBandReader& reader) {
  const bool shown = read.shown || info.EightBit();
  const bool composite = shown && info.alphaBand >= 0 && !Reads(read, info.alphaBand);
  if (!colours.palette.empty()) {
    if (!ReadPalette(colours, composite, read, reader)) return false;
  } else {
    if (!reader(read, false)) return false;
    if (colours.lowBits > 0) ScaleLowBits(colours.lowBits, read);
  }
  if (shown && colours.masked && !ApplyMasks(colours, read, reader)) return false;
  if (composite && colours.palette.empty() && !ApplyAlpha(colours, info.EightBit(), read, reader)) return false;
  return true;
}

}  // namespace vemo::component
