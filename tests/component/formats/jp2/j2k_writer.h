// Small JPEG 2000 codestreams written with OpenJPEG's encoder at test time, and the edits that
// make a well-formed one into what a crafted file declares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemo::jp2::test {

struct J2kRecipe {
  int32_t width = 0, height = 0;
  int32_t originX = 0, originY = 0;  // the image area's near corner on the reference grid
  int32_t components = 1;            // 8-bit each
  bool signedSamples = false;        // samples then (x * 7 + y * 13 + component * 50) % 128
  int32_t tileSize = 0;              // 0: one tile
  int32_t resolutions = 1;
};

// A lossless codestream (.j2k) of the recipe, samples (x * 7 + y * 13 + component * 50) & 0xFF;
// empty when the encoder refuses the recipe.
std::vector<uint8_t> WriteJ2k(const J2kRecipe& recipe);
uint8_t SampleOf(int32_t x, int32_t y, int32_t component);

// A codestream of one 8-bit grey component in square tiles whose packets are all empty, so
// every sample decodes to 128 at every reduction, with any resolution count up to 33 (more than
// OpenJPEG's encoder writes for small tiles, as other encoders do).
std::vector<uint8_t> WriteEmptyJ2k(int32_t width, int32_t height, int32_t tileSize, int32_t resolutions);

// Sets the decomposition level count of the main header's COD segment.
void SetDecompositionLevels(std::vector<uint8_t>* codestream, uint8_t levels);
// Sets the nominal tile size of the SIZ segment; a tile larger than the image still holds the
// same pixels, so an untiled codestream decodes as before.
void SetTileSize(std::vector<uint8_t>* codestream, uint32_t width, uint32_t height);

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vemo::jp2::test
