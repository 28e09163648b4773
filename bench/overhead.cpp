// The library's own cost. The component only memsets the decode buffer, so what remains
// of GetBitmap is the view set-up, the buffer, the DIB section and the bottom-up copy; the floor
// is one memcpy of the bitmap's bytes.
#include "host.h"
#include "memset_component.h"
#include "parts.h"
#include "stats.h"
#include "view_plan.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vemo_bench {

void RunOverhead(const Config& config) {
  std::printf("## 1. Library overhead: GetBitmap of a %d x %d view, component = memset\n\n", kViewWidth, kViewHeight);
  const MemsetComponent component(20000, 20000);
  vemo_host::Reader reader;
  if (!component.registered() || !reader.Load("memset")) {
    std::printf("skipped: the stand-in component could not be registered or opened\n\n");
    return;
  }
  const size_t bytes = static_cast<size_t>(OutStride()) * OutHeight();
  std::vector<uint8_t> from(bytes, 0x80), to(bytes);
  Samples getBitmap, deleteBitmap, memcpyFloor, memcpyFresh;
  for (int i = 0; i < config.overheadRepeats + 5; ++i) {
    const bool record = i >= 5;  // the first calls warm the heap and the code
    auto start = Clock::now();
    HBITMAP bitmap = GetBitmap(reader.handle(), 256, 256, kViewWidth, kViewHeight, 0);
    const double got = MsSince(start);
    start = Clock::now();
    const bool deleted = bitmap != nullptr && DeleteBitmapObject(bitmap) == 1;
    const double freed = MsSince(start);
    start = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    KeepWritten(to.data());
    const double copied = MsSince(start);
    start = Clock::now();
    {
      // A new buffer's pages are faulted in on first touch, as the bitmap's are.
      const std::unique_ptr<uint8_t[]> fresh = std::make_unique_for_overwrite<uint8_t[]>(bytes);
      std::memcpy(fresh.get(), from.data(), bytes);
      KeepWritten(fresh.get());
    }
    const double copiedFresh = MsSince(start);
    if (!deleted) {
      std::printf("skipped: GetBitmap failed\n\n");
      return;
    }
    if (record) {
      getBitmap.Add(got);
      deleteBitmap.Add(freed);
      memcpyFloor.Add(copied);
      memcpyFresh.Add(copiedFresh);
    }
  }

  Table table({"operation", "median ms", "p95 ms", "vs memcpy"});
  table.AddRow({"memcpy of " + std::to_string(bytes) + " bytes (floor)", Fixed(memcpyFloor.Median(), 3),
                Fixed(memcpyFloor.P95(), 3), "1.00x"});
  table.AddRow({"memcpy into a new buffer (allocate, copy, free)", Fixed(memcpyFresh.Median(), 3),
                Fixed(memcpyFresh.P95(), 3), Ratio(memcpyFresh.Median(), memcpyFloor.Median())});
  table.AddRow({"GetBitmap", Fixed(getBitmap.Median(), 3), Fixed(getBitmap.P95(), 3),
                Ratio(getBitmap.Median(), memcpyFloor.Median())});
  table.AddRow({"DeleteBitmapObject", Fixed(deleteBitmap.Median(), 3), Fixed(deleteBitmap.P95(), 3),
                Ratio(deleteBitmap.Median(), memcpyFloor.Median())});
  table.Print();
}

}  // namespace vemo_bench
