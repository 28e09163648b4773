#include "kernels.h"
#include "scene/tiles/tile_grid.h"

#include <vector>

namespace vemo::resample {

template <typename Sample>
void NearestRows(const KernelRows& rows) {
  const ResamplePlan& plan = rows.plan;
  const Mosaic& mosaic = rows.mosaic;
  const int32_t lo = plan.xRead.lo;
  const auto sourceRow = [&](int32_t j) { return plan.yNearest[static_cast<std::size_t>(j - plan.y.first)]; };
  if (plan.contiguous) {
    // The rows that read one row of tiles at once, tile by tile (taps never fall, so the rows
    // of one row of tiles follow one another).
    for (int32_t j = rows.begin; j < rows.end;) {
      const int32_t tileRow = tiles::TileAt(mosaic.yEdges, sourceRow(j));
      const int32_t bottom = mosaic.yEdges[static_cast<std::size_t>(tileRow) + 1];
      int32_t next = j + 1;
      while (next < rows.end && sourceRow(next) < bottom) ++next;
      CopyRowRuns(mosaic, &plan.yNearest[static_cast<std::size_t>(j - plan.y.first)], next - j, plan.xNearest[0],
                  plan.xNearest[0] + plan.x.count, reinterpret_cast<std::byte*>(rows.Target<Sample>(j)),
                  rows.out.rowStride);
      j = next;
    }
    return;
  }
  std::vector<std::byte> scratch(rows.ReadSamples() * sizeof(Sample));
  WithChannels(mosaic.channels, [&](auto c) {
    for (int32_t j = rows.begin; j < rows.end; ++j) {
      const int32_t y = sourceRow(j);
      auto* out = rows.Target<Sample>(j);
      const auto* in = reinterpret_cast<const Sample*>(RowRun(mosaic, y, lo, plan.xRead.hi, scratch.data()));
      for (int32_t k = 0; k < plan.x.count; ++k) {
        const Sample* pixel = in + std::ptrdiff_t{plan.xNearest[static_cast<std::size_t>(k)] - lo} * c;
        for (int32_t b = 0; b < c; ++b) out[k * c + b] = pixel[b];
      }
    }
  });
}

template void NearestRows<uint8_t>(const KernelRows&);
template void NearestRows<uint16_t>(const KernelRows&);

}  // namespace vemo::resample
