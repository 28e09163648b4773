// Writes the default demo image (what `vemo sample` makes): a size x size RGB TIFF in JPEG-compressed (YCbCr) 256 x 256
// tiles, BigTIFF when it needs to be, with internal overviews (averaged) halving down to below
// 256 pixels. The picture is generated (see demo_pattern.h), so any size is at hand offline.
#pragma once

#include <functional>
#include <string>

namespace vemo::demo {

inline constexpr int kDefaultDemoSize = 16384;

// Writes to path + ".partial" and renames it into place at the end, so an interrupted run
// leaves no broken image. progress, when set, gets fractions from 0 to 1. On failure returns
// false and, when error is not null, a message.
bool MakeDemoImage(const std::string& path, int size = kDefaultDemoSize,
                     const std::function<void(double)>& progress = {}, std::string* error = nullptr);

}  // namespace vemo::demo
