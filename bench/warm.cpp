// Warm views against the floor of copying their bytes, and the coarsest view against the
// overview the file holds for it: its pixels, and its time beside GDAL's.
#include "host.h"
#include "parts.h"
#include "peers.h"
#include "stats.h"
#include "view_plan.h"

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vemo_bench {

namespace {

constexpr double kWarmGoal = 1.5;  // warm view / memcpy of its bytes

// The warm view's and the memcpy's times, taken in turn so that both meet the same machine.
struct WarmFigures {
  Samples view, copy;
};

bool MeasureWarm(Peer& peer, const View& view, int repeats, WarmFigures* out) {
  const size_t bytes = static_cast<size_t>(OutStride()) * OutHeight();
  std::vector<uint8_t> from(bytes, 0x80), to(bytes);
  if (!peer.Read(view) || !peer.Read(view)) return false;  // cached, and the heap warm
  for (int i = 0; i < repeats; ++i) {
    auto start = Clock::now();
    if (!peer.Read(view)) return false;
    out->view.Add(MsSince(start));
    start = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    KeepWritten(to.data());
    out->copy.Add(MsSince(start));
  }
  return true;
}

// The file's overview at 2^-k (W / 2^k rounded either way), as GDAL reads it: its index, or -1.
int OverviewAt(GDALRasterBandH band, int width, int height, int k) {
  for (int i = 0; i < GDALGetOverviewCount(band); ++i) {
    GDALRasterBandH o = GDALGetOverview(band, i);
    const int w = GDALGetRasterBandXSize(o), h = GDALGetRasterBandYSize(o);
    if ((w == width >> k || w == (width + (1 << k) - 1) >> k) && (h == height >> k || h == (height + (1 << k) - 1) >> k)) {
      return i;
    }
  }
  return -1;
}

struct PixelDifference {
  bool overview = false;  // the file has one at the level
  bool ok = false;
  double mean = 0;
  int max = 0;
  long samples = 0;
};

// The library's view at `level` beside the overview's own pixels under it: output pixel i of a
// view at x shows overview pixel x / 2^k + i.
PixelDifference CompareWithOverview(const std::string& path, const View& view) {
  PixelDifference d;
  const int k = -view.level, factor = FactorOf(view.level);
  vemo_host::Reader reader;
  GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
  if (dataset == nullptr || !reader.Load(path)) {
    if (dataset != nullptr) GDALClose(dataset);
    return d;
  }
  const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
  const vemo_host::Bitmap bitmap(GetBitmap(reader.handle(), view.x, view.y, kViewWidth * factor, kViewHeight * factor,
                                           view.level));
  const Clip c = ClipView(view, width, height);
  const int index = OverviewAt(GDALGetRasterBand(dataset, 1), width, height, k);
  d.overview = index >= 0;
  if (bitmap.valid() && index >= 0 && !c.empty()) {
    double sum = 0;
    d.ok = true;
    for (int b = 0; b < 3 && d.ok; ++b) {
      GDALRasterBandH o = GDALGetOverview(GDALGetRasterBand(dataset, b + 1), index);
      const int x0 = c.x / factor, y0 = c.y / factor;
      const int w = std::min(c.outWidth, GDALGetRasterBandXSize(o) - x0), h = std::min(c.outHeight, GDALGetRasterBandYSize(o) - y0);
      std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
      d.ok = w > 0 && h > 0 &&
             GDALRasterIO(o, GF_Read, x0, y0, w, h, pixels.data(), w, h, GDT_Byte, 0, 0) == CE_None;
      for (int y = 0; d.ok && y < h; ++y) {
        const uint8_t* row = bitmap.Row(c.outY + y);
        for (int x = 0; x < w; ++x) {
          const int diff = std::abs(row[(c.outX + x) * 3 + 2 - b] - pixels[static_cast<size_t>(y) * w + x]);
          sum += diff;
          d.max = std::max(d.max, diff);
          ++d.samples;
        }
      }
    }
    d.mean = d.samples > 0 ? sum / d.samples : 0;
  }
  GDALClose(dataset);
  return d;
}

}  // namespace

void RunWarm(const Config& config, const BenchFiles& files) {
  const int repeats = config.quick ? 20 : 100;
  std::printf("## 6. Warm views against memcpy, and the coarsest view against the file's overview\n\n");
  std::printf("A 1024 x 768 view read once to fill the tile cache, then %d times, each time beside a memcpy of "
              "the bitmap's %d bytes (the floor: one pass that writes them). Goal: a warm view within %.1fx of "
              "the memcpy.\n\n",
              repeats, OutStride() * OutHeight(), kWarmGoal);
  Table warm({"file", "level", "warm view ms", "memcpy ms", "view / memcpy", "goal"});
  for (const std::string& path : {files.tiff, files.jp2}) {
    if (path.empty()) continue;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    for (const int level : {0, -2, -4, -6}) {
      const std::unique_ptr<Peer> vemo = MakeVemoPeer(path);
      const View view = RandomViews(config.imageSize, config.imageSize, level, 1, 77)[0];
      WarmFigures f;
      if (vemo == nullptr || !MeasureWarm(*vemo, view, repeats, &f)) {
        warm.AddRow({name, std::to_string(level), "failed", "-", "-", "-"});
        continue;
      }
      const double ratio = f.view.Median() / f.copy.Median();
      warm.AddRow({name, std::to_string(level), MedianAndP95(f.view, 3), MedianAndP95(f.copy, 3),
                   Ratio(f.view.Median(), f.copy.Median()), ratio <= kWarmGoal ? "met" : "not met"});
    }
  }
  warm.Print();

  const View coarse = RandomViews(config.imageSize, config.imageSize, -6, 1, 77)[0];
  std::printf("Level -6 of %s (the image halved 6 times: the file's %d-pixel overview) beside GDAL on one thread, "
              "warm, median / p95 ms; and the library's pixels against the overview's own.\n\n",
              files.tiff.substr(files.tiff.find_last_of('/') + 1).c_str(), config.imageSize >> 6);
  const PixelDifference d = CompareWithOverview(files.tiff, coarse);
  Table table({"vemo warm ms", "GDAL warm ms", "vemo / GDAL", "samples compared", "mean |vemo - overview|",
               "max |vemo - overview|", "exact to the overview"});
  const std::unique_ptr<Peer> vemo = MakeVemoPeer(files.tiff);
  const std::unique_ptr<Peer> gdal = config.gdal ? MakeGdalPeer(files.tiff, false) : nullptr;
  WarmFigures v, g;
  const bool vemoOk = vemo != nullptr && MeasureWarm(*vemo, coarse, repeats, &v);
  const bool gdalOk = gdal != nullptr && MeasureWarm(*gdal, coarse, repeats, &g);
  table.AddRow({vemoOk ? MedianAndP95(v.view, 3) : "-", gdalOk ? MedianAndP95(g.view, 3) : "-",
                vemoOk && gdalOk ? Ratio(v.view.Median(), g.view.Median()) : "-",
                d.ok ? std::to_string(d.samples) : "-", d.ok ? Fixed(d.mean, 2) : "-", d.ok ? std::to_string(d.max) : "-",
                !d.overview ? "no overview at -6" : d.ok && d.max == 0 ? "met" : "not met"});
  table.Print();
}

}  // namespace vemo_bench
