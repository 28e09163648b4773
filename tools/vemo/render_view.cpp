#include "render_view.h"

#include "diagnostics.h"
#include "render_plan.h"

#include <algorithm>
#include <cstdint>

namespace vemo_cli {

Picture RenderView(const vemo_host::Reader& reader, const Rect& rect, int level,
                   const std::function<void(double)>& progress, const std::string& file, std::string* damage) {
  const vemo_host::BitmapSize size = vemo_host::BitmapSizeAt(rect.width, rect.height, level);
  Picture picture = BlackPicture(static_cast<int>(size.scaledWidth), static_cast<int>(size.scaledHeight));
  const std::vector<Band> bands = RowBands(rect.height, level);
  size_t drawn = 0;
  std::string failure;
  for (size_t i = 0; i < bands.size(); ++i) {
    const Band& band = bands[i];
    const int64_t y = static_cast<int64_t>(rect.y) + band.sourceY;
    if (y > INT32_MAX) throw RunError("the rectangle reaches past the largest row number a view can have");
    const vemo_host::Bitmap bitmap(
        GetBitmap(reader.handle(), rect.x, static_cast<int>(y), rect.width, band.sourceHeight, level));
    // A damaged band, drawn in part or not at all, leaves the component's reason.
    const std::string reason = vemo_host::ComponentReason();
    if (!reason.empty() && damage->empty()) *damage = reason;
    progress(static_cast<double>(i + 1) / static_cast<double>(bands.size()));
    if (!bitmap.valid()) {
      if (failure.empty()) failure = reason.empty() ? "the decoding component failed" : reason;
      if (damage->empty()) *damage = failure;
      continue;
    }
    ++drawn;
    if (bitmap.height() != band.rows || bitmap.width() < picture.width) {
      throw RunError("the library returned a bitmap of an unexpected size");
    }
    for (int r = 0; r < band.rows; ++r) {
      std::copy_n(bitmap.Row(r), static_cast<size_t>(picture.width) * 3, picture.Row(band.firstRow + r));
    }
  }
  if (drawn == 0 && !failure.empty()) throw RunError(file + ": the view could not be rendered: " + failure);
  return picture;
}

}  // namespace vemo_cli
