#include "demo_pattern.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace vemo::demo {
namespace {

// 3 x 5 glyphs, one row per 3 bits (high bit on the left), for the label characters.
constexpr const char kGlyphChars[] = "0123456789,ABCD";
constexpr uint8_t kGlyphs[][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    {0, 0, 0, 2, 4}, {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}};
constexpr int kCharCells = 4;  // glyph width plus one column of space
constexpr int kLabelChars = 10;

// Grid spacings (powers of two) with the brightness their lines leave.
struct Grid {
  int32_t shift;
  double shade;
};
constexpr std::array<Grid, 5> kGrids = {{{12, 0.15}, {10, 0.3}, {8, 0.5}, {6, 0.7}, {4, 0.85}}};
// Labelled grids: the letter names the scale, the numbers the cell's column and row in it.
constexpr std::array<int32_t, 4> kLabelShifts = {12, 10, 8, 6};

// Noise periods, fine to coarse, all powers of two.
constexpr std::array<int32_t, 4> kNoiseShifts = {2, 5, 8, 11};

double Lattice(uint32_t ix, uint32_t iy, uint32_t octave) {
  uint32_t h = ix * 0x8da6b343u ^ iy * 0xd8163841u ^ octave * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xffffu) / 65535.0;
}

double Smooth(double t) { return t * t * (3 - 2 * t); }

// One noise octave along a row: lattice values already blended between the two lattice rows.
struct NoiseRow {
  int32_t shift;
  std::vector<double> column;  // per lattice column
  std::vector<double> fade;    // smoothed position within a period
};

NoiseRow MakeNoiseRow(int32_t size, int32_t y, int32_t shift, uint32_t octave) {
  NoiseRow row{shift, {}, {}};
  const int32_t period = 1 << shift;
  const uint32_t iy = static_cast<uint32_t>(y >> shift);
  const double ty = Smooth(static_cast<double>(y & (period - 1)) / period);
  const int32_t columns = (size >> shift) + 2;
  row.column.resize(columns);
  for (int32_t ix = 0; ix < columns; ++ix) {
    const double a = Lattice(ix, iy, octave), b = Lattice(ix, iy + 1, octave);
    row.column[ix] = a + (b - a) * ty;
  }
  row.fade.resize(period);
  for (int32_t i = 0; i < period; ++i) row.fade[i] = Smooth(static_cast<double>(i) / period);
  return row;
}

double NoiseAt(const NoiseRow& row, int32_t x) {
  const int32_t ix = x >> row.shift;
  const double a = row.column[ix], b = row.column[ix + 1];
  return a + (b - a) * row.fade[x & ((1 << row.shift) - 1)];
}

bool GlyphPixel(char c, int32_t col, int32_t line) {
  const char* at = std::find(kGlyphChars, kGlyphChars + sizeof(kGlyphChars) - 1, c);
  if (at == kGlyphChars + sizeof(kGlyphChars) - 1 || col >= 3) return false;
  return (kGlyphs[at - kGlyphChars][line] >> (2 - col)) & 1;
}

// Tells label ink from background; keeps each scale's last label text, since neighbouring
// pixels mostly fall in the same cell.
class LabelPainter {
 public:
  // True when (x, y) is ink of a label. Font pixels are 1/64 of the labelled spacing.
  bool Ink(int32_t x, int32_t y) {
    for (size_t k = 0; k < kLabelShifts.size(); ++k) {
      const int32_t shift = kLabelShifts[k];
      const int32_t unit = 1 << (shift - 6);
      const int32_t lx = (x & ((1 << shift) - 1)) / unit - 2;
      const int32_t ly = (y & ((1 << shift) - 1)) / unit - 2;
      if (lx < 0 || ly < 0 || ly >= 5 || lx >= kLabelChars * kCharCells) continue;
      Label& label = labels_[k];
      if (label.column != x >> shift || label.row != y >> shift) {
        label.column = x >> shift;
        label.row = y >> shift;
        label.length = std::snprintf(label.text, sizeof label.text, "%c%d,%d", static_cast<char>('A' + k),
                                     label.column, label.row);
      }
      const int index = lx / kCharCells;
      return index < label.length && GlyphPixel(label.text[index], lx % kCharCells, ly);
    }
    return false;
  }

 private:
  struct Label {
    int32_t column = -1;
    int32_t row = -1;
    int length = 0;
    char text[24] = {};
  };
  std::array<Label, kLabelShifts.size()> labels_;
};

double GridShade(int32_t x, int32_t y) {
  for (const Grid& g : kGrids) {
    const int32_t width = std::max(1, (1 << g.shift) >> 6);
    const int32_t mask = (1 << g.shift) - 1;
    if ((x & mask) < width || (y & mask) < width) return g.shade;
  }
  return 1.0;
}

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

void RenderDemoRows(int32_t size, int32_t y0, int32_t rows, uint8_t* rgb) {
  std::vector<NoiseRow> noise;
  LabelPainter labels;
  for (int32_t y = y0; y < y0 + rows; ++y) {
    noise.clear();
    for (size_t k = 0; k < kNoiseShifts.size(); ++k) noise.push_back(MakeNoiseRow(size, y, kNoiseShifts[k], k));
    const double fy = static_cast<double>(y) / size;
    uint8_t* out = rgb + static_cast<size_t>(y - y0) * size * 3;
    for (int32_t x = 0; x < size; ++x, out += 3) {
      if (labels.Ink(x, y)) {
        out[0] = out[1] = out[2] = 16;
        continue;
      }
      double n = 0;
      for (const NoiseRow& row : noise) n += NoiseAt(row, x);
      const double light = (0.55 + 0.2 * n) * GridShade(x, y);
      const double fx = static_cast<double>(x) / size;
      out[0] = ToByte((70 + 170 * fx) * light);
      out[1] = ToByte((70 + 170 * fy) * light);
      out[2] = ToByte((230 - 150 * (fx + fy) / 2) * light);
    }
  }
}

}  // namespace vemo::demo
