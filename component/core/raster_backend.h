// The decoding backend: reads a window of one pyramid level into a caller's buffer. The image
// source plans scenes on top of it, so a decoded-tile cache or another decoder can sit behind
// this interface without touching the planning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemo::pool {
class WorkPool;
}

namespace vemo::component {

class ReadDamage;

enum class SampleFormat { UInt8, UInt16, Int16, Float32 };

enum class Resampling { Nearest, Average, Bilinear };

struct LevelSize {
  int32_t width;
  int32_t height;
};

struct RasterInfo {
  int32_t bandCount = 0;
  int32_t bitsPerSample = 0;
  std::vector<LevelSize> levels;    // level 0 is full resolution, then ever smaller overviews
  // The last this many levels are not in the file but averaged on demand from the smallest one
  // that is: reading one whole reads that level whole.
  int32_t virtualLevels = 0;
  // Level k is full resolution halved k times, whatever its rounded size (JPEG 2000's
  // reductions); otherwise a level's scale is the ratio of its size to full resolution's.
  bool dyadicLevels = false;
  // 1 or 2 when the samples are unsigned of up to 16 bits, kept in decoded tiles that size;
  // 0 when they are of another type.
  int32_t tileSampleBytes = 0;
  // Samples are unsigned bytes, shown without a stretch.
  bool EightBit() const { return tileSampleBytes == 1; }
  // Each level's natural unit of reading (a tile, or a strip), where the format has one.
  std::vector<LevelSize> blocks;
  // Rows decode only from the top down (PNG, baseline JPEG, GIF): reaching a row decodes every
  // row above it, so a sample far down costs as much as one pass over the whole level.
  bool rowsInOrder = false;
  // The band that holds alpha (0-based), or -1. Reads that leave it out are composited over
  // black with it (see WindowRead::shown).
  int32_t alphaBand = -1;
  // The file marks some pixels as holding no data (a nodata value, a mask): they read as 0.
  bool masked = false;
  // The samples described are mapped from the file's (a palette expanded, samples of under 8
  // bits scaled to 0..255), so a reader of the file's own samples would see others.
  bool mapped = false;
};

// One read: the window is in the level's own pixels and may have fractional edges; it lies
// inside the level. Output column c covers level coordinates [xStart + c * xStep, ... + xStep),
// rows likewise: the window is that footprint clipped to the level, and every output pixel's
// centre lies inside the level. Output sample (column c, row r, band i) goes to
// data + r * lineSpacing + c * pixelSpacing + i * bandSpacing.
//
// With `damage` set, a part of the window (a tile, a block of the file) whose data does not
// decode is left as background, 0 in every sample, and noted there with the reason; the rest is
// drawn and the read succeeds. Without it, such a part fails the whole read.
struct WindowRead {
  int32_t level = 0;
  double x = 0, y = 0, width = 0, height = 0;
  double xStart = 0, xStep = 0, yStart = 0, yStep = 0;
  int32_t outWidth = 0, outHeight = 0;
  const int32_t* bands = nullptr;   // 0-based image bands, one per output band
  int32_t bandCount = 0;
  SampleFormat format = SampleFormat::UInt8;
  Resampling resampling = Resampling::Nearest;
  std::byte* data = nullptr;
  std::ptrdiff_t pixelSpacing = 0, lineSpacing = 0, bandSpacing = 0;
  // The read is for display. Reads of 8-bit images always are, since their display and native
  // requests are alike: a sample the file marks as holding no data reads as 0 (NaN in Float32),
  // and when the read leaves the alpha band out, the other bands come composited over black
  // (8-bit samples times alpha / 255; deeper samples are background where alpha is 0, whole
  // elsewhere, as a blend before the stretch would shift their colours). Other reads give the
  // file's values.
  bool shown = false;
  // A one-off read (a sample of the image): the backend reads just the window's pixels, not
  // the larger tiles around them that it would keep for views.
  bool uncached = false;
  ReadDamage* damage = nullptr;
};

class RasterBackend {
 public:
  virtual ~RasterBackend() = default;
  virtual const RasterInfo& Info() const = 0;
  // Safe to call from several threads at once. False when the data cannot be read (with
  // `damage` set: when the read itself fails, out of memory say, not a part of its data).
  virtual bool ReadWindow(const WindowRead& read) = 0;
  // Readies the backend for reads from every thread of `pool` at once where that costs something
  // per thread, so that a first view does not pay it. Called once, after opening.
  virtual void PrepareThreads(pool::WorkPool& pool) { (void)pool; }
};

}  // namespace vemo::component
