#include "render_tile.h"

#include "diagnostics.h"
#include "host.h"
#include "pixels.h"

#include <algorithm>

namespace vemo_serve {

namespace {

// Throws RenderError with the component's reason unless the bitmap holds the pixels wanted.
void Check(const vemo_host::Bitmap& bitmap, int pixelWidth, int pixelHeight) {
  if (!bitmap.valid() || bitmap.width() < pixelWidth || bitmap.height() < pixelHeight) {
    const std::string reason = vemo_host::ComponentReason();
    throw RenderError(reason.empty() ? "the view could not be decoded" : reason);
  }
}

}  // namespace

int NarrowestWidth(const TileView& view) {
  // Tiles are drawn at or below full size; a 1-pixel tile has no narrower width to ask for.
  if (view.level > 0 || view.pixelWidth < 2) return view.width;
  return (view.pixelWidth - 1) << -view.level;
}

std::string RenderTile(ReaderHandle reader, const TileView& view, TileFormat format, int quality) {
  const vemo_host::Bitmap bitmap(GetBitmap(reader, view.x, view.y, NarrowestWidth(view), view.height, view.level));
  Check(bitmap, view.pixelWidth, view.pixelHeight);
  return Encode(ViewOfBitmap(bitmap, view.pixelWidth, view.pixelHeight), format, quality);
}

int LevelForScale(double scale) {
  int level = 0;
  while (level > -31 && vemo_host::MagnificationOfLevel(level - 1) >= scale) --level;
  return level;
}

std::string RenderIiif(ReaderHandle reader, const IiifImageRequest& r, int quality) {
  const double scale = std::max(static_cast<double>(r.outWidth) / r.width, static_cast<double>(r.outHeight) / r.height);
  const int level = LevelForScale(scale);
  const vemo_host::BitmapSize size = vemo_host::BitmapSizeAt(r.width, r.height, level);
  const int width = static_cast<int>(size.scaledWidth), height = static_cast<int>(size.scaledHeight);
  const vemo_host::Bitmap bitmap(GetBitmap(reader, r.x, r.y, r.width, r.height, level));
  Check(bitmap, width, height);
  const PixelView view = ViewOfBitmap(bitmap, width, height);
  if (width == r.outWidth && height == r.outHeight) return Encode(view, r.format, quality);
  return Encode(Resample(view, r.outWidth, r.outHeight).view(), r.format, quality);
}

}  // namespace vemo_serve
