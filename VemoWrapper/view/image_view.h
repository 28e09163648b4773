// The image view: a copy of an image description, a region kept in SpaceNormalized, a
// magnification and a world transform, changed under the description's capability flags.
#pragma once

#include "component/image_component.h"
#include "view/view_types.h"

#include <cstdint>

struct DecodeRequest;

class ImageViewBase {
 public:
  ImageViewBase();
  virtual ~ImageViewBase();

  // Virtual operations, in this order.
  // Loads a description: copies it, sets the region to the whole image and the magnification to
  // the description's minimum, unclamped.
  virtual void SetImage(const ImageDescription& description);
  virtual void SetRegionSize(double width, double height, CoordSpace space);
  virtual void GetRegion(ViewRect* destination, CoordSpace space, bool snap);
  // Writes the region (as GetRegion) and the magnification into the request.
  virtual void GetScene(DecodeRequest* request, CoordSpace space, bool snap);

  // Magnification and region control.
  void SetMagnification(double magnification, CoordSpace keep, double threshold);
  void SetRegion(const ViewRect& rect, CoordSpace space);
  void ClipRegion();
  void ClipRegionToRect(const ViewRect& bounds, CoordSpace space);

  // Coordinate conversions; none changes the view.
  ViewPoint ToNormalizedPoint(ViewPoint p, CoordSpace source) const;
  ViewPoint ToImagePoint(ViewPoint p, CoordSpace source) const;
  ViewPoint ToScenePoint(ViewPoint p, CoordSpace source) const;
  ViewPoint ToWindowPoint(ViewPoint p, CoordSpace source) const;
  ViewPoint ToWorldPoint(ViewPoint p, CoordSpace source) const;
  ViewPoint ConvertPoint(ViewPoint p, CoordSpace source, CoordSpace target) const;
  ViewRect ToNormalizedRect(const ViewRect& r, CoordSpace space) const;
  ViewPoint GetRegionCenter(CoordSpace space) const;
  void GetRegionCenter(CoordSpace space, double* x, double* y) const;

  // Field access, for hosts of the view and for tests.
  const ImageDescription& description() const { return description_; }
  const ViewRect& region() const { return region_; }
  double magnification() const { return magnification_; }
  ViewPoint worldScale() const { return worldScale_; }
  ViewPoint worldOrigin() const { return worldOrigin_; }

 protected:
  ImageDescription description_;
  ViewRect region_;
  double magnification_;
  ViewPoint worldScale_;
  ViewPoint worldOrigin_;
};

class ImageView : public ImageViewBase {
 public:
  ImageView();
  ~ImageView() override;

  const uint8_t* reservedBlock() const { return reserved_; }

 private:
  uint8_t reserved_[32];  // zeroed at construction; no operation uses it
};

// Free functions of points and rectangles.
ViewPoint NearCorner(const ViewRect& r);
ViewPoint FarCorner(const ViewRect& r);
// The far corner of a world rectangle: toward larger coordinates on an axis whose scale is > 0.
ViewPoint WorldFarCorner(const ViewRect& r, double scaleX, double scaleY);
// Position of the first corner, absolute extents.
ViewRect RectFromCorners(ViewPoint a, ViewPoint b);
ViewRect SnapRectToPixels(const ViewRect& r, bool sizeFirst);

// Level k stands for magnification 2^-k: -(ln(a) / ln 2), with ln 2 computed once per process.
double MagnificationLevel(double magnification);
