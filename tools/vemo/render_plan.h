// How `vemo render` turns a request into GetBitmap calls: the level for a size, and the bands of
// rows that one view is rendered in so that its progress can be shown.
#pragma once

#include <cstdint>
#include <vector>

namespace vemo_cli {

inline constexpr int kMinLevel = -60;
inline constexpr int kMaxLevel = 60;

// The largest level at or below 0 that brings a width x height rectangle's longer side to
// `fit` pixels or less (kMinLevel at the least).
int FitLevel(int width, int height, int fit);

// The level of the smallest magnification (a power of two) at which a width x height rectangle's
// bitmap is at least target width x target height; level 0 rather than 1 for magnification 1.
// All sizes at least 1 (level 32, 2^31, reaches any).
int LevelAtOrAbove(int width, int height, int targetWidth, int targetHeight);

// The output height that keeps a width x height rectangle's shape at `targetWidth` pixels wide
// (at least 1).
int HeightForWidth(int width, int height, int targetWidth);

// One GetBitmap call of a banded render: source rows [sourceY, sourceY + sourceHeight) of the
// rectangle (relative to its top) give output rows [firstRow, firstRow + rows).
struct Band {
  int sourceY;
  int sourceHeight;
  int firstRow;
  int rows;
};

// Cuts a rectangle `height` source rows high, rendered at `level` (floor(height x m) output
// rows), into bands of about a fiftieth each. Every band but the last starts and ends on the
// level's pixel grid (a whole number of output rows from whole source rows), so the bands
// together hold the pixels of the one view. One band when the view is small. The view's
// floor(height x m) rows must fit an int (a view that one bitmap can hold).
std::vector<Band> RowBands(int height, int level);

}  // namespace vemo_cli
