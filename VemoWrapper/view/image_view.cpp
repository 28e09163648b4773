// Construction, loading and destruction of the image view.
#include "view/image_view.h"

#include <cstring>

ImageViewBase::ImageViewBase()
    : description_{},
      region_{0.0, 0.0, 1.0, 1.0},
      magnification_(1.0),
      worldScale_{1.0, 1.0},
      worldOrigin_{0.0, 0.0} {
  // Until an image is loaded the view describes a 1 x 1 image at full resolution.
  description_.width = 1;
  description_.height = 1;
  description_.maxMagnification = 1.0;
  description_.minMagnification = 1.0;
}

ImageViewBase::~ImageViewBase() = default;

void ImageViewBase::SetImage(const ImageDescription& description) {
  description_ = description;
  region_ = ViewRect{0.0, 0.0, 1.0, 1.0};
  magnification_ = description.minMagnification;  // neither snapped nor clamped
}

ImageView::ImageView() { std::memset(reserved_, 0, sizeof(reserved_)); }

ImageView::~ImageView() = default;
