// Conversions of points and rectangles among the view's coordinate spaces, and the rectangle
// helpers they rest on. Every formula is evaluated in the written order, so results are exact
// to the bit; W and H are converted from the description's integers at each use.
#include "view/image_view.h"

#include "numeric.h"

#include <cmath>

ViewPoint ImageViewBase::ToNormalizedPoint(ViewPoint p, CoordSpace source) const {
  const double w = description_.width;
  const double h = description_.height;
  const double m = magnification_;
  switch (source) {
    case SpaceImage: return {p.x / w, p.y / h};
    case SpaceNormalized: return p;
    case SpaceScene: return {p.x / (w * m), p.y / (h * m)};
    case SpaceWindow: return {region_.x + p.x / (w * m), region_.y + p.y / (h * m)};
    case SpaceWorld:
      return {(p.x - worldOrigin_.x) / (w * worldScale_.x), (p.y - worldOrigin_.y) / (h * worldScale_.y)};
    default: return {0.0, 0.0};  // an unknown space counts as the normalized origin
  }
}

ViewPoint ImageViewBase::ToImagePoint(ViewPoint p, CoordSpace source) const {
  if (source == SpaceImage) return p;
  const ViewPoint n = ToNormalizedPoint(p, source);
  return {double(description_.width) * n.x, double(description_.height) * n.y};
}

ViewPoint ImageViewBase::ToScenePoint(ViewPoint p, CoordSpace source) const {
  if (source == SpaceScene) return p;
  const ViewPoint n = ToNormalizedPoint(p, source);
  return {(double(description_.width) * magnification_) * n.x, (double(description_.height) * magnification_) * n.y};
}

ViewPoint ImageViewBase::ToWindowPoint(ViewPoint p, CoordSpace source) const {
  if (source == SpaceWindow) return p;
  const ViewPoint n = ToNormalizedPoint(p, source);
  return {((n.x - region_.x) * double(description_.width)) * magnification_,
          ((n.y - region_.y) * double(description_.height)) * magnification_};
}

ViewPoint ImageViewBase::ToWorldPoint(ViewPoint p, CoordSpace source) const {
  if (source == SpaceWorld) return p;
  const ViewPoint i = ToImagePoint(p, source);
  return {worldScale_.x * i.x + worldOrigin_.x, worldScale_.y * i.y + worldOrigin_.y};
}

ViewPoint ImageViewBase::ConvertPoint(ViewPoint p, CoordSpace source, CoordSpace target) const {
  switch (target) {
    case SpaceImage: return ToImagePoint(p, source);
    case SpaceNormalized: return ToNormalizedPoint(p, source);
    case SpaceScene: return ToScenePoint(p, source);
    case SpaceWindow: return ToWindowPoint(p, source);
    case SpaceWorld: return ToWorldPoint(p, source);
    default: return p;  // an unknown target leaves the point as it is
  }
}

ViewRect ImageViewBase::ToNormalizedRect(const ViewRect& r, CoordSpace space) const {
  if (space == SpaceNormalized) return r;
  const ViewPoint farCorner = space == SpaceWorld ? WorldFarCorner(r, worldScale_.x, worldScale_.y) : FarCorner(r);
  return RectFromCorners(ToNormalizedPoint(NearCorner(r), space), ToNormalizedPoint(farCorner, space));
}

void ImageViewBase::GetRegion(ViewRect* destination, CoordSpace space, bool snap) {
  const ViewPoint a = ConvertPoint(NearCorner(region_), SpaceNormalized, space);
  const ViewPoint b = ConvertPoint(FarCorner(region_), SpaceNormalized, space);
  *destination = RectFromCorners(a, b);
  if (snap && (space == SpaceImage || space == SpaceScene || space == SpaceWindow)) {
    // Every snapped value derives from the unsnapped rectangle.
    const ViewRect unsnapped = *destination;
    *destination = SnapRectToPixels(unsnapped, true);
  }
}

void ImageViewBase::GetRegionCenter(CoordSpace space, double* x, double* y) const {
  const ViewPoint centre{(region_.width * 0.5) + region_.x, (region_.height * 0.5) + region_.y};
  const ViewPoint p = ConvertPoint(centre, SpaceNormalized, space);
  *x = p.x;
  *y = p.y;
}

ViewPoint ImageViewBase::GetRegionCenter(CoordSpace space) const {
  ViewPoint p;
  GetRegionCenter(space, &p.x, &p.y);
  return p;
}

ViewPoint NearCorner(const ViewRect& r) { return {r.x, r.y}; }

ViewPoint FarCorner(const ViewRect& r) { return {r.width + r.x, r.height + r.y}; }

ViewPoint WorldFarCorner(const ViewRect& r, double scaleX, double scaleY) {
  // A scale of 0 or NaN takes the subtracting side.
  return {scaleX > 0 ? r.width + r.x : r.x - r.width, scaleY > 0 ? r.height + r.y : r.y - r.height};
}

ViewRect RectFromCorners(ViewPoint a, ViewPoint b) {
  return {a.x, a.y, std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

namespace {

// floor(v + 0.5) through a 32-bit integer. Values beyond the 32-bit range saturate and NaN gives
// 0, so an infinite or NaN rectangle snaps to a defined one.
double SnapToPixel(double v) { return RoundToInt32(v); }

}  // namespace

ViewRect SnapRectToPixels(const ViewRect& r, bool sizeFirst) {
  if (sizeFirst) {
    const double width = SnapToPixel(r.width);
    const double height = SnapToPixel(r.height);
    return {SnapToPixel((r.width + r.x) - width), SnapToPixel((r.height + r.y) - height), width, height};
  }
  const double x = SnapToPixel(r.x);
  const double y = SnapToPixel(r.y);
  return {x, y, SnapToPixel((r.width + r.x) - x), SnapToPixel((r.height + r.y) - y)};
}
