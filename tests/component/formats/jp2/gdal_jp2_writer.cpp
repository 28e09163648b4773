#include "gdal_jp2_writer.h"

#include <algorithm>

namespace vemo::jp2::test {

int32_t PatternValue(int32_t x, int32_t y, int32_t band) { return ((x * 7 + y * 13 + band * 50) ^ (x * y / 5)) & 0xFFF; }

bool WriteGdalJp2(const std::string& path, const GdalJp2Layout& layout, const std::vector<std::string>& options) {
  const auto [width, height, bands, type, block] = layout;
  GDALAllRegister();
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", width, height, bands, type, nullptr);
  if (mem == nullptr) return false;
  const int32_t mask = type == GDT_Byte ? 0xFF : 0xFFFF;
  std::vector<uint16_t> row(static_cast<std::size_t>(width));
  bool ok = true;
  for (int32_t b = 0; ok && b < bands; ++b) {
    for (int32_t y = 0; ok && y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        row[static_cast<std::size_t>(x)] = static_cast<uint16_t>((PatternValue(x, y, b) * 17) & mask);
      }
      ok = GDALRasterIO(GDALGetRasterBand(mem, b + 1), GF_Write, 0, y, width, 1, row.data(), width, 1, GDT_UInt16, 0,
                        0) == CE_None;
    }
  }
  const std::string side = std::to_string(block ? block : std::max(width, height));
  const bool bare = path.size() > 4 && path.compare(path.size() - 4, 4, ".j2k") == 0;
  std::vector<std::string> all = {"RESOLUTIONS=5", "BLOCKXSIZE=" + side, "BLOCKYSIZE=" + side,
                                  bare ? "CODEC=J2K" : "CODEC=JP2"};
  all.insert(all.end(), options.begin(), options.end());
  std::vector<char*> list;
  for (std::string& option : all) list.push_back(option.data());
  list.push_back(nullptr);
  GDALDatasetH out = ok ? GDALCreateCopy(GDALGetDriverByName("JP2OpenJPEG"), path.c_str(), mem, FALSE, list.data(),
                                         nullptr, nullptr)
                        : nullptr;
  if (out != nullptr) GDALClose(out);
  GDALClose(mem);
  return out != nullptr;
}

}  // namespace vemo::jp2::test
