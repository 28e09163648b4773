#include "scene/scene_decoder.h"

#include "core/read_damage.h"
#include "core/reason.h"
#include "scene/clipping.h"

#include "numeric.h"
#include "scene/scene_plan.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace vemo::component {
namespace {

std::optional<SampleFormat> OutputFormat(int32_t sampleType) {
  switch (sampleType) {
    case SampleTypeUInt8:
    case SampleTypeUInt8Alias: return SampleFormat::UInt8;
    case SampleTypeUInt16: return SampleFormat::UInt16;
    case SampleTypeInt16: return SampleFormat::Int16;
    case SampleTypeFloat32: return SampleFormat::Float32;
    default: return std::nullopt;
  }
}

// The output's geometry, once the request has passed every check.
struct Layout {
  int32_t columns = 0;
  int32_t rows = 0;
  std::ptrdiff_t pixelBytes = 0;
  std::ptrdiff_t stride = 0;
  SampleFormat format = SampleFormat::UInt8;
};

HRESULT CheckRequest(const DecodeRequest& q, const RasterInfo& info, Layout* layout) {
  const ViewRect& scene = q.sceneRect;
  if (!std::isfinite(scene.x) || !std::isfinite(scene.y) || !std::isfinite(scene.width) ||
      !std::isfinite(scene.height) || !std::isfinite(q.magnification) || !(q.magnification > 0)) {
    Fail("the scene or its magnification is not a finite positive size");
    return E_INVALIDARG;
  }
  layout->columns = RoundToInt32(scene.width);
  layout->rows = RoundToInt32(scene.height);
  if (layout->columns <= 0 || layout->rows <= 0) return S_FALSE;
  if (q.buffer == nullptr) {
    Fail("the request has no buffer");
    return E_POINTER;
  }
  const std::optional<SampleFormat> format = OutputFormat(q.sampleType);
  if (!format) {
    Fail("sample type %d is not one the component writes", q.sampleType);
    return E_INVALIDARG;
  }
  if (q.outputBands < 1 || q.outputBands > 256) {
    Fail("%d output bands: 1 to 256 are written", q.outputBands);
    return E_INVALIDARG;
  }
  for (int32_t i = 0; i < q.outputBands; ++i) {
    if (q.bandMap[i] < 0 || q.bandMap[i] >= info.bandCount) {
      Fail("output band %d names band %d, which the image does not have", i, q.bandMap[i]);
      return E_INVALIDARG;
    }
  }
  layout->format = *format;
  layout->pixelBytes = std::ptrdiff_t{BytesPerSample(q.sampleType)} * q.outputBands;
  layout->stride = q.rowStride;
  if (q.rowStride <= 0 || static_cast<int64_t>(layout->columns) * layout->pixelBytes > q.rowStride) {
    Fail("a row stride of %d bytes does not hold a row", q.rowStride);
    return E_INVALIDARG;
  }
  return S_OK;
}

// Zeroes the output pixels outside the spans.
void FillBackground(std::byte* buffer, const Layout& layout, const AxisSpan& sx, const AxisSpan& sy) {
  for (int32_t r = 0; r < layout.rows; ++r) {
    FillBackgroundRow(buffer + r * layout.stride, layout.pixelBytes, layout.columns, sx.first, sx.count,
                      r >= sy.first && r < sy.first + sy.count);
  }
}

// The image coordinates that output pixels [a, b) of a span show.
void SpanPart(double origin, double m, const AxisSpan& span, int32_t a, int32_t b, double* start, double* end) {
  *start = std::max(span.start, origin + a / m);
  *end = std::min(span.end, origin + b / m);
}

class SceneReader {
 public:
  // `shown`: the scene is for display (WindowRead::shown).
  SceneReader(RasterBackend& backend, const DecodeRequest& q, const AxisSpan& sx, const AxisSpan& sy, bool shown,
              ReadDamage& damage)
      : backend_(backend), q_(q), sx_(sx), sy_(sy), shown_(shown), damage_(damage) {
    const RasterInfo& info = backend.Info();
    level_ = ChooseLevel(info, q.magnification);
    const LevelSize level = info.levels[level_];
    const LevelScale scale = ScaleOf(info, level_);
    scaleX_ = scale.x;
    scaleY_ = scale.y;
    offset_ = scale.offset;
    levelWidth_ = level.width;
    levelHeight_ = level.height;
    const double perOutput = std::max(scaleX_ / q.magnification, scaleY_ / q.magnification);
    const bool rounded = level_ > 0 && !info.dyadicLevels;
    resampling_ = ChooseResampling(perOutput, rounded ? 1.0 / std::min(level.width, level.height) : 0.0);
  }

  // Output rows [r0, r1) of the span (counted from the span's first row) into `data`, with the
  // given spacings.
  bool Read(int32_t r0, int32_t r1, SampleFormat format, std::byte* data, std::ptrdiff_t bandSpacing,
            std::ptrdiff_t pixelSpacing, std::ptrdiff_t lineSpacing) {
    double x0, x1, y0, y1;
    SpanPart(q_.sceneRect.x, q_.magnification, sx_, sx_.first, sx_.first + sx_.count, &x0, &x1);
    SpanPart(q_.sceneRect.y, q_.magnification, sy_, sy_.first + r0, sy_.first + r1, &y0, &y1);
    WindowRead read;
    read.level = level_;
    read.x = std::clamp(x0 * scaleX_, 0.0, static_cast<double>(levelWidth_));
    read.y = std::clamp(y0 * scaleY_, 0.0, static_cast<double>(levelHeight_));
    read.width = std::clamp(x1 * scaleX_, read.x, static_cast<double>(levelWidth_)) - read.x;
    read.height = std::clamp(y1 * scaleY_, read.y, static_cast<double>(levelHeight_)) - read.y;
    if (!(read.width > 0) || !(read.height > 0)) return true;
    read.xStep = scaleX_ / q_.magnification;
    read.yStep = scaleY_ / q_.magnification;
    read.xStart = (q_.sceneRect.x + sx_.first / q_.magnification) * scaleX_ + offset_;
    read.yStart = (q_.sceneRect.y + (sy_.first + r0) / q_.magnification) * scaleY_ + offset_;
    read.outWidth = sx_.count;
    read.outHeight = r1 - r0;
    read.bands = q_.bandMap;
    read.bandCount = q_.outputBands;
    read.format = format;
    read.resampling = resampling_;
    read.data = data;
    read.bandSpacing = bandSpacing;
    read.pixelSpacing = pixelSpacing;
    read.lineSpacing = lineSpacing;
    read.shown = shown_;
    read.damage = &damage_;
    return backend_.ReadWindow(read);
  }

 private:
  RasterBackend& backend_;
  const DecodeRequest& q_;
  const AxisSpan& sx_;
  const AxisSpan& sy_;
  const bool shown_;
  ReadDamage& damage_;
  int32_t level_ = 0;
  double scaleX_ = 1, scaleY_ = 1, offset_ = 0;
  int32_t levelWidth_ = 0, levelHeight_ = 0;
  Resampling resampling_ = Resampling::Nearest;
};

// 8-bit output of deeper samples: read floats a band of rows at a time, then stretch.
bool ReadStretched(SceneReader& reader, const DisplayStretch& stretch, std::byte* origin, const Layout& layout,
                   int32_t bands, int32_t count, int32_t rows) {
  const size_t pixelFloats = static_cast<size_t>(count) * bands;
  const int32_t chunkRows = static_cast<int32_t>(std::clamp<size_t>((size_t{1} << 20) / pixelFloats, 1, rows));
  std::vector<float> floats(pixelFloats * chunkRows);
  for (int32_t r0 = 0; r0 < rows; r0 += chunkRows) {
    const int32_t r1 = std::min(rows, r0 + chunkRows);
    const std::ptrdiff_t pixelSpacing = sizeof(float) * bands;
    if (!reader.Read(r0, r1, SampleFormat::Float32, reinterpret_cast<std::byte*>(floats.data()), sizeof(float),
                     pixelSpacing, pixelSpacing * count)) {
      return false;
    }
    for (int32_t r = r0; r < r1; ++r) {
      const float* in = floats.data() + (r - r0) * pixelFloats;
      auto* out = reinterpret_cast<uint8_t*>(origin + r * layout.stride);
      for (size_t i = 0; i < pixelFloats; ++i) out[i] = stretch.Apply(in[i]);
    }
  }
  return true;
}

}  // namespace

HRESULT DecodeScene(RasterBackend& backend, const DisplayStretch& stretch, const DecodeRequest& q) {
  const RasterInfo& info = backend.Info();
  Layout layout;
  const HRESULT checked = CheckRequest(q, info, &layout);
  if (checked != S_OK) return checked == S_FALSE ? S_OK : checked;
  const AxisSpan sx = PlanAxis(q.sceneRect.x, q.magnification, layout.columns, info.levels[0].width);
  const AxisSpan sy = PlanAxis(q.sceneRect.y, q.magnification, layout.rows, info.levels[0].height);
  auto* buffer = static_cast<std::byte*>(q.buffer);
  FillBackground(buffer, layout, sx, sy);
  if (sx.count == 0 || sy.count == 0) return S_OK;
  std::byte* origin = buffer + sy.first * layout.stride + sx.first * layout.pixelBytes;
  try {
    // Parts of the view whose data does not decode are left as background; the view fails only
    // when none of its parts decoded.
    ReadDamage damage;
    // 8-bit output is display output: an 8-bit image's native request is the same.
    SceneReader reader(backend, q, sx, sy, layout.format == SampleFormat::UInt8, damage);
    const bool ok = layout.format == SampleFormat::UInt8 && !info.EightBit()
                        ? ReadStretched(reader, stretch, origin, layout, q.outputBands, sx.count, sy.count)
                        : reader.Read(0, sy.count, layout.format, origin, layout.pixelBytes / q.outputBands,
                                      layout.pixelBytes, layout.stride);
    if (!ok) return E_FAIL;
    if (damage.DamagedParts() == 0) {
      ClearReason();
      return S_OK;
    }
    const std::string summary = damage.Summary("the view");
    Fail("%s", summary.c_str());
    if (damage.AllLost()) return E_FAIL;
    // The view is drawn: its damage stays this thread's reason, for the host to read.
    Trace("decode: %s", summary.c_str());
    return S_OK;
  } catch (const std::bad_alloc&) {
    Fail("out of memory");
    return E_OUTOFMEMORY;
  }
}

}  // namespace vemo::component
