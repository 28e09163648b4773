// Magnification and region control of the image view, and the scene it hands to a decode
// request.
#include "view/image_view.h"

#include "numeric.h"
#include "render/decode_request.h"

#include <cmath>

double MagnificationLevel(double magnification) {
  // Computed on the first call; a function-local static is initialised exactly once even when
  // several threads arrive together.
  static const double ln2 = std::log(2.0);
  return -(std::log(magnification) / ln2);
}

void ImageViewBase::SetMagnification(double magnification, CoordSpace keep, double threshold) {
  const uint32_t flags = description_.flags;
  if ((flags & (CapMagPowerOfTwo | CapMagAny)) == 0) return;
  double a = magnification;
  if ((flags & CapMagAny) == 0) {
    const double level = MagnificationLevel(a);
    const double below = std::floor(level);
    const double n = level < below + threshold ? below : std::ceil(level);
    // A request of 0, below 0, infinite or NaN has an infinite or NaN level and so no power of
    // two; such a request leaves the view as it is.
    if (!FitsInt32(n)) return;
    a = 1.0 / std::pow(2.0, double(TruncateToInt32(n)));
  }
  if (a >= description_.maxMagnification) a = description_.maxMagnification;
  if (a <= description_.minMagnification) a = description_.minMagnification;

  if (keep != SpaceWindow) {
    // Read out with the old magnification, converted back with the new one.
    ViewRect kept;
    GetRegion(&kept, keep, false);
    magnification_ = a;
    SetRegion(kept, keep);
    return;
  }
  // Zoom about the centre; the window keeps its size in pixels. Written unclipped, whatever
  // the flags.
  double cx;
  double cy;
  GetRegionCenter(SpaceNormalized, &cx, &cy);
  ViewRect window;
  GetRegion(&window, SpaceWindow, false);
  const double w = description_.width;
  const double h = description_.height;
  region_ = ViewRect{((window.x - window.width * 0.5) / (w * a)) + cx,
                     ((window.y - window.height * 0.5) / (h * a)) + cy,
                     window.width / (w * a),
                     window.height / (h * a)};
  magnification_ = a;
}

void ImageViewBase::SetRegion(const ViewRect& rect, CoordSpace space) {
  if ((description_.flags & CapSetRegion) == 0) return;
  region_ = ToNormalizedRect(rect, space);
  if ((description_.flags & CapUnclipped) == 0) ClipRegion();
}

void ImageViewBase::SetRegionSize(double width, double height, CoordSpace space) {
  if ((description_.flags & CapSetRegion) == 0) return;
  if (space == SpaceNormalized) {
    region_.width = width;  // a negative size stays negative
    region_.height = height;
  } else {
    const ViewRect size = ToNormalizedRect(ViewRect{0.0, 0.0, width, height}, space);
    region_.width = size.width;
    region_.height = size.height;
  }
  if ((description_.flags & CapUnclipped) == 0) ClipRegion();
}

void ImageViewBase::ClipRegion() { ClipRegionToRect(ViewRect{0.0, 0.0, 1.0, 1.0}, SpaceNormalized); }

void ImageViewBase::ClipRegionToRect(const ViewRect& bounds, CoordSpace space) {
  // Strict comparisons: a region touching a bound, or holding NaN, is left alone. Each step sees
  // what the steps before it stored.
  const ViewRect b = ToNormalizedRect(bounds, space);
  ViewRect& r = region_;
  if (r.x < b.x) {
    const double d = b.x - r.x;
    r.x = r.x + d;
    r.width = r.width - d;
  }
  if (r.y < b.y) {
    const double d = b.y - r.y;
    r.y = r.y + d;
    r.height = r.height - d;
  }
  if ((r.width + r.x) > (b.width + b.x)) r.width = r.width - ((r.width + r.x) - (b.width + b.x));
  if ((r.height + r.y) > (b.height + b.y)) r.height = r.height - ((r.height + r.y) - (b.height + b.y));
}

void ImageViewBase::GetScene(DecodeRequest* request, CoordSpace space, bool snap) {
  GetRegion(&request->sceneRect, space, snap);
  request->magnification = magnification_;
}
