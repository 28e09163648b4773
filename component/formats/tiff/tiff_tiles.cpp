#include "formats/tiff/tiff_tiles.h"

#include "core/reason.h"
#include "formats/common/channel_pack.h"
#include "formats/common/file_reader.h"
#include "formats/common/handle_pool.h"
#include "formats/tiff/jpeg_tile.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <new>
#include <string>
#include <vector>


namespace vemo::component {
namespace {

// What libtiff's client procedures are handed: a position of one handle's own in the shared file.
struct Cursor {
  const LocalFile* file;
  uint64_t position = 0;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* cursor = static_cast<Cursor*>(handle);
  const std::size_t done = ReadAt(cursor->file->fd(), cursor->position, buffer, static_cast<std::size_t>(size));
  cursor->position += done;
  return static_cast<tmsize_t>(done);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* cursor = static_cast<Cursor*>(handle);
  switch (whence) {
    case SEEK_SET: cursor->position = offset; break;
    case SEEK_CUR: cursor->position += offset; break;
    case SEEK_END: cursor->position = cursor->file->size() + offset; break;
    default: return static_cast<toff_t>(-1);
  }
  return cursor->position;
}

int CloseProc(thandle_t handle) {
  delete static_cast<Cursor*>(handle);
  return 0;
}

toff_t SizeProc(thandle_t handle) { return static_cast<Cursor*>(handle)->file->size(); }

int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's warnings go nowhere; its errors become this thread's reason, and the read that
// met them fails.
int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

int Record(TIFF*, void*, const char* module, const char* format, va_list args) {
  char message[kReasonBytes];
  std::vsnprintf(message, sizeof message, format, args);
  Fail("libtiff: %s: %s", module != nullptr ? module : "", message);
  return 1;
}

TIFF* OpenHandle(const LocalFile& file) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(options, Record, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, Silent, nullptr);
  auto* cursor = new (std::nothrow) Cursor{&file};
  TIFF* tiff = nullptr;
  if (cursor != nullptr) {
    // "m": no memory mapping; "O": tile offsets read as tiles are met, not all at open.
    tiff = TIFFClientOpenExt("vemo", "rmO", cursor, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                             UnmapProc, options);
    // A failed open does not call CloseProc: the cursor is still ours.
    if (tiff == nullptr) delete cursor;
  }
  TIFFOpenOptionsFree(options);
  return tiff;
}

template <typename T>
T Field(TIFF* tiff, ttag_t tag, T fallback) {
  T value = fallback;
  return TIFFGetField(tiff, tag, &value) == 1 ? value : fallback;
}

// One level: where its image directory is and how its tiles are laid out.
struct TiffLevel {
  uint64_t directory = 0;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  // In strips: a tile of the cache is the level's whole width by a whole number of strips.
  bool striped = false;
  int32_t rowsPerStrip = 0;
  bool ycbcrJpeg = false;  // decoded to RGB by libjpeg, as GDAL reads it
  tmsize_t tileBytes = 0;
};

bool IsSupportedCompression(uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_JPEG:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
    case COMPRESSION_WEBP: return TIFFIsCODECConfigured(compression) == 1;
    default: return false;
  }
}

// The current directory as level `index` of `size`, or false, with the reason, when libtiff
// should not decode it here.
bool DescribeLevel(TIFF* tiff, const RasterInfo& info, size_t index, bool strips, TiffLevel* level) {
  constexpr int32_t kSmallestTile = 64, kLargestTile = 1024;
  const LevelSize size = info.levels[index];
  const auto width = Field<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
  const auto height = Field<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
  if (static_cast<int64_t>(width) != size.width || static_cast<int64_t>(height) != size.height) {
    return Fail("level %zu is not the file's next reduced image (external overviews go to GDAL)", index);
  }
  if (!TIFFIsTiled(tiff) && !strips) return Fail("level %zu is in strips, which go to GDAL", index);
  level->striped = !TIFFIsTiled(tiff);
  uint32_t tileWidth = 0, tileHeight = 0;
  if (level->striped) {
    // Strips grouped into tiles of about kStripTileRows rows, each at most 16 MiB decoded.
    constexpr uint32_t kStripTileRows = 256;
    const uint32_t rows = std::min(Field<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, height), height);
    const uint64_t rowBytes = uint64_t{width} * Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) *
                              static_cast<uint64_t>(info.tileSampleBytes);
    if (rows == 0 || rowBytes == 0) return Fail("level %zu has no strips", index);
    const uint64_t byBytes = (uint64_t{16} << 20) / (rowBytes * rows);
    const uint64_t byRows = (kStripTileRows + rows - 1) / rows;
    const uint64_t strips = std::min<uint64_t>(std::max<uint64_t>(1, std::min(byRows, byBytes)), (height + rows - 1) / rows);
    level->rowsPerStrip = static_cast<int32_t>(rows);
    tileWidth = width;
    tileHeight = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{rows} * strips, height));
  } else {
    tileWidth = Field<uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0);
    tileHeight = Field<uint32_t>(tiff, TIFFTAG_TILELENGTH, 0);
  }
  if (!level->striped && (tileWidth < kSmallestTile || tileWidth > kLargestTile || tileHeight < kSmallestTile ||
                          tileHeight > kLargestTile)) {
    return Fail("level %zu has %u x %u tiles: only %d to %d pixels a side are read directly", index, tileWidth,
                tileHeight, kSmallestTile, kLargestTile);
  }
  const auto samples = Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  const auto bits = Field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  const auto format = Field<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  const auto planar = Field<uint16_t>(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  const auto compression = Field<uint16_t>(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  const auto photometric = Field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  if (samples != info.bandCount || bits != 8 * info.tileSampleBytes || format != SAMPLEFORMAT_UINT) {
    return Fail("level %zu's samples differ from the image's", index);
  }
  if (samples > 1 && planar != PLANARCONFIG_CONTIG) return Fail("separate planes go to GDAL");
  if (!IsSupportedCompression(compression)) return Fail("compression %u goes to GDAL", compression);
  level->ycbcrJpeg = photometric == PHOTOMETRIC_YCBCR;
  if (level->ycbcrJpeg) {
    if (compression != COMPRESSION_JPEG || samples != 3) return Fail("YCbCr without JPEG goes to GDAL");
    if (TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) return Fail("libtiff cannot give RGB");
  } else if (photometric != PHOTOMETRIC_MINISBLACK && photometric != PHOTOMETRIC_RGB) {
    if (photometric == PHOTOMETRIC_PALETTE) return Fail("palette images go to GDAL");
    return Fail("photometric interpretation %u goes to GDAL", photometric);
  }
  level->directory = TIFFCurrentDirOffset(tiff);
  level->tileWidth = static_cast<int32_t>(tileWidth);
  level->tileHeight = static_cast<int32_t>(tileHeight);
  // Each decoding thread keeps a tile's worth of memory: images of many bands stay with GDAL.
  constexpr tmsize_t kLargestTileBytes = tmsize_t{16} << 20;
  if (level->striped) {
    level->tileBytes = static_cast<tmsize_t>(tileWidth) * tileHeight * samples * info.tileSampleBytes;
    if (TIFFVStripSize(tiff, static_cast<uint32_t>(level->rowsPerStrip)) !=
        static_cast<tmsize_t>(tileWidth) * level->rowsPerStrip * samples * info.tileSampleBytes) {
      return Fail("level %zu's strips are not packed samples", index);
    }
    if (level->tileBytes > kLargestTileBytes) return Fail("strips of over 16 MiB are not read directly");
    return true;
  }
  level->tileBytes = TIFFTileSize(tiff);
  if (static_cast<int64_t>(level->tileBytes) != int64_t{tileWidth} * tileHeight * samples * info.tileSampleBytes) {
    return Fail("level %zu's tiles are not packed samples", index);
  }
  if (level->tileBytes > kLargestTileBytes) return Fail("tiles of over 16 MiB go to GDAL");
  return true;
}

// Reduced-resolution images follow the full one; masks and other pages are not levels.
bool IsOverviewDirectory(TIFF* tiff) {
  const auto type = Field<uint32_t>(tiff, TIFFTAG_SUBFILETYPE, 0);
  return (type & FILETYPE_REDUCEDIMAGE) != 0 && (type & FILETYPE_MASK) == 0;
}

// A libtiff handle placed on one level's directory, with room for one decoded tile: the tile is
// decoded there and copied out, so fresh pages are not touched for every tile. A level of YCbCr
// JPEG tiles has a JPEG decoder too, which writes a whole tile straight into the cache's.
struct LevelReader {
  TIFF* tiff = nullptr;
  std::vector<std::byte> decoded;
  std::unique_ptr<JpegTileDecoder> jpeg;
};

// Whether a band list is the file's red, green and blue (0) or blue, green and red (1), which the
// JPEG decoder writes itself; -1 for any other.
int RgbOrder(const int32_t* bands, int32_t bandCount) {
  if (bandCount != 3 || bands[1] != 1) return -1;
  if (bands[0] == 0 && bands[2] == 2) return 0;
  return bands[0] == 2 && bands[2] == 0 ? 1 : -1;
}

class TiffTiles final : public TileSource {
 public:
  TiffTiles(std::unique_ptr<LocalFile> file, RasterInfo info, std::vector<TiffLevel> levels)
      : file_(std::move(file)), info_(std::move(info)), levels_(std::move(levels)) {
    for (size_t k = 0; k < levels_.size(); ++k) {
      grids_.push_back(tiles::UniformGrid(info_.levels[k].width, info_.levels[k].height, levels_[k].tileWidth,
                                          levels_[k].tileHeight));
      readers_.push_back(std::make_unique<HandlePool<LevelReader>>(
          SIZE_MAX, [this, k](LevelReader* reader) { return OpenReader(k, reader); },
          [](LevelReader& reader) { TIFFClose(reader.tiff); }));
    }
  }

  TiffTiles(const TiffTiles&) = delete;
  TiffTiles& operator=(const TiffTiles&) = delete;

  const RasterInfo& Info() const override { return info_; }
  const tiles::TileGrid& Grid(int32_t level) const override { return grids_.at(static_cast<size_t>(level)); }

  tiles::TilePtr DecodeTile(int32_t level, int32_t column, int32_t row, const int32_t* bands, int32_t bandCount,
                            int32_t) override {
    try {
      return Decode(level, column, row, bands, bandCount);
    } catch (...) {
      return nullptr;
    }
  }

 private:
  tiles::TilePtr Decode(int32_t level, int32_t column, int32_t row, const int32_t* bands, int32_t bandCount) {
    const TiffLevel& l = levels_.at(static_cast<size_t>(level));
    const tiles::TileGrid& grid = Grid(level);
    const int32_t x0 = grid.xEdges.at(static_cast<size_t>(column)), x1 = grid.xEdges.at(static_cast<size_t>(column) + 1);
    const int32_t y0 = grid.yEdges.at(static_cast<size_t>(row)), y1 = grid.yEdges.at(static_cast<size_t>(row) + 1);
    for (int32_t i = 0; i < bandCount; ++i) {
      if (bands[i] < 0 || bands[i] >= info_.bandCount) {
        Fail("band %d is not in the image", bands[i]);
        return nullptr;
      }
    }
    HandlePool<LevelReader>::Lease lease(*readers_[static_cast<size_t>(level)]);
    if (lease.get() == nullptr) {
      AddContext("no libtiff handle for level %d", level);
      return nullptr;
    }
    LevelReader& reader = *lease.get();
    if (tiles::TilePtr tile = DecodeJpeg(reader, l, x0, y0, x1 - x0, y1 - y0, bands, bandCount)) return tile;
    ClearReason();
    if (l.striped) {
      // The tile's strips one after another; the last strip of the level may be shorter.
      const int32_t first = y0 / l.rowsPerStrip, end = (y1 + l.rowsPerStrip - 1) / l.rowsPerStrip;
      const tmsize_t rowBytes = static_cast<tmsize_t>(l.tileWidth) * info_.bandCount * info_.tileSampleBytes;
      std::byte* out = reader.decoded.data();
      for (int32_t strip = first; strip < end; ++strip) {
        const int32_t rows = std::min(l.rowsPerStrip, info_.levels[static_cast<size_t>(level)].height - strip * l.rowsPerStrip);
        const tmsize_t bytes = rowBytes * rows;
        if (TIFFReadEncodedStrip(reader.tiff, static_cast<uint32_t>(strip), out, bytes) != bytes) {
          if (LastReason()[0] == '\0') Fail("the strip is short");
          AddContext("TIFF strip %d of level %d", strip, level);
          return nullptr;
        }
        out += bytes;
      }
    } else if (const uint32_t index =
                   TIFFComputeTile(reader.tiff, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), 0, 0);
               TIFFReadEncodedTile(reader.tiff, index, reader.decoded.data(), l.tileBytes) != l.tileBytes) {
      if (LastReason()[0] == '\0') Fail("the tile is short");
      AddContext("TIFF tile %d,%d of level %d", column, row, level);
      return nullptr;
    }

    std::shared_ptr<tiles::Tile> tile = tiles::NewTile(x1 - x0, y1 - y0, bandCount, info_.tileSampleBytes);
    if (!tile) {
      Fail("out of memory for a decoded tile");
      return nullptr;
    }
    const std::ptrdiff_t decodedRow = std::ptrdiff_t{l.tileWidth} * info_.bandCount * info_.tileSampleBytes;
    PackInterleaved(reader.decoded.data(), decodedRow, info_.bandCount, bands, bandCount, tile.get());
    return tile;
  }

  // The tile through the level's JPEG decoder, or null when it has none for these bands or leaves
  // this tile to libtiff.
  tiles::TilePtr DecodeJpeg(LevelReader& reader, const TiffLevel& l, int32_t x0, int32_t y0, int32_t width,
                            int32_t height, const int32_t* bands, int32_t bandCount) const {
    const int order = RgbOrder(bands, bandCount);
    if (reader.jpeg == nullptr || order < 0) return nullptr;
    std::shared_ptr<tiles::Tile> tile = tiles::NewTile(width, height, bandCount, 1);
    if (!tile) return nullptr;
    // A tile cut by the level's edge is decoded whole beside and its part copied.
    const bool whole = width == l.tileWidth && height == l.tileHeight;
    const std::ptrdiff_t decodedRow = std::ptrdiff_t{l.tileWidth} * 3;
    const uint32_t index = TIFFComputeTile(reader.tiff, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), 0, 0);
    if (!reader.jpeg->Decode(reader.tiff, index, l.tileWidth, l.tileHeight, order == 1,
                             whole ? tile->pixels.get() : reader.decoded.data(), decodedRow)) {
      return nullptr;
    }
    if (!whole) {
      constexpr int32_t kSameOrder[] = {0, 1, 2};
      PackInterleaved(reader.decoded.data(), decodedRow, 3, kSameOrder, 3, tile.get());
    }
    return tile;
  }

  // A new reader placed on level k's directory, or false when none can be made.
  bool OpenReader(size_t k, LevelReader* reader) const {
    const TiffLevel& l = levels_[k];
    // Zeroed once here, so that its pages are not first touched inside the decoder.
    reader->decoded.resize(static_cast<size_t>(l.tileBytes));
    reader->tiff = OpenHandle(*file_);
    if (reader->tiff == nullptr) return false;
    const bool placed = (k == 0 || TIFFSetSubDirectory(reader->tiff, l.directory) == 1) &&
                        (!l.ycbcrJpeg || TIFFSetField(reader->tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) == 1) &&
                        (l.striped ? TIFFVStripSize(reader->tiff, static_cast<uint32_t>(l.rowsPerStrip)) ==
                                         static_cast<tmsize_t>(l.tileWidth) * l.rowsPerStrip * info_.bandCount *
                                             info_.tileSampleBytes
                                   : TIFFTileSize(reader->tiff) == l.tileBytes);
    if (!placed) {
      TIFFClose(reader->tiff);
      return false;
    }
    if (l.ycbcrJpeg && !l.striped && info_.tileSampleBytes == 1 && info_.bandCount == 3) {
      try {
        reader->jpeg = std::make_unique<JpegTileDecoder>();
      } catch (const std::bad_alloc&) {
        // Without it the level's tiles are decoded through libtiff.
      }
    }
    return true;
  }

  const std::unique_ptr<LocalFile> file_;
  const RasterInfo info_;
  const std::vector<TiffLevel> levels_;
  std::vector<tiles::TileGrid> grids_;
  std::vector<std::unique_ptr<HandlePool<LevelReader>>> readers_;  // per level
};

}  // namespace

std::unique_ptr<TileSource> OpenTiffTiles(const char* path, const RasterInfo& info, bool strips) {
  if (info.mapped || info.alphaBand >= 0 || info.masked) {
    Fail("palettes, samples of under 8 bits, alpha and nodata go to GDAL");
    return nullptr;
  }
  if (info.tileSampleBytes != 1 && info.tileSampleBytes != 2) {
    Fail("samples other than unsigned 8 or 16 bits go to GDAL");
    return nullptr;
  }
  std::unique_ptr<LocalFile> file = LocalFile::Open(path);
  if (!file) return nullptr;
  TIFF* tiff = OpenHandle(*file);
  if (tiff == nullptr) {
    AddContext("libtiff cannot open it");
    return nullptr;
  }
  // Level 0 is the first directory, the overviews the reduced images after it in file order, as
  // GDAL finds them; any level that does not match leaves the file to GDAL. A reduced image of
  // another size is passed over: GDAL's check leaves out a reduced level whose data does not read.
  std::vector<TiffLevel> levels(info.levels.size());
  bool ok = DescribeLevel(tiff, info, 0, strips, &levels[0]);
  for (size_t k = 1; ok && k < levels.size(); ++k) {
    bool found = false;
    while (!found && TIFFReadDirectory(tiff) == 1) {
      found = IsOverviewDirectory(tiff) &&
              static_cast<int64_t>(Field<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0)) == info.levels[k].width &&
              static_cast<int64_t>(Field<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0)) == info.levels[k].height;
    }
    ok = found ? DescribeLevel(tiff, info, k, strips, &levels[k])
               : Fail("level %zu is not a reduced image of the file (external overviews go to GDAL)", k);
  }
  TIFFClose(tiff);
  if (!ok) return nullptr;
  return std::make_unique<TiffTiles>(std::move(file), info, std::move(levels));
}

namespace {

// What GDAL would tell of the file, read by libtiff: the first directory's samples and every
// reduced image after it (in file order, each smaller than the one before) as the levels. False,
// with the reason, for what only GDAL reads: palettes, alpha, nodata, masks, samples other than
// unsigned 8 or 16 bits.
bool DescribeTiff(const LocalFile& file, RasterInfo* info) {
  TIFF* tiff = OpenHandle(file);
  if (tiff == nullptr) {
    AddContext("libtiff cannot open it");
    return false;
  }
  const auto width = Field<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0);
  const auto height = Field<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
  const auto samples = Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  const auto bits = Field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  const auto format = Field<uint16_t>(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  const auto photometric = Field<uint16_t>(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  bool alpha = false;
  for (uint16_t i = 0; i < extraCount; ++i) alpha = alpha || extra[i] != EXTRASAMPLE_UNSPECIFIED;
  constexpr ttag_t kGdalNodata = 42113;
  char* nodata = nullptr;
  const bool hasNodata = TIFFGetField(tiff, kGdalNodata, &nodata) == 1;
  bool ok = true;
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
    ok = Fail("the image has no pixels");
  } else if (photometric == PHOTOMETRIC_PALETTE) {
    ok = Fail("palette images need GDAL, which this build has not");
  } else if (alpha || hasNodata) {
    ok = Fail("alpha and nodata need GDAL, which this build has not");
  } else if (format != SAMPLEFORMAT_UINT || (bits != 8 && bits != 16)) {
    ok = Fail("samples other than unsigned 8 or 16 bits need GDAL, which this build has not");
  } else if (samples < 1) {
    ok = Fail("the image has no samples");
  }
  info->bandCount = samples;
  info->bitsPerSample = bits;
  info->tileSampleBytes = bits / 8;
  info->levels.push_back({static_cast<int32_t>(width), static_cast<int32_t>(height)});
  const auto block = [&] {
    if (TIFFIsTiled(tiff)) {
      return LevelSize{static_cast<int32_t>(Field<uint32_t>(tiff, TIFFTAG_TILEWIDTH, 0)),
                       static_cast<int32_t>(Field<uint32_t>(tiff, TIFFTAG_TILELENGTH, 0))};
    }
    const uint32_t h = Field<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0);
    return LevelSize{static_cast<int32_t>(Field<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0)),
                     static_cast<int32_t>(std::min(Field<uint32_t>(tiff, TIFFTAG_ROWSPERSTRIP, h), h))};
  };
  info->blocks.push_back(block());
  while (ok && TIFFReadDirectory(tiff) == 1) {
    const auto type = Field<uint32_t>(tiff, TIFFTAG_SUBFILETYPE, 0);
    if ((type & FILETYPE_MASK) != 0) {
      ok = Fail("masks need GDAL, which this build has not");
      break;
    }
    if (!IsOverviewDirectory(tiff)) continue;
    const LevelSize last = info->levels.back();
    const auto w = static_cast<int32_t>(Field<uint32_t>(tiff, TIFFTAG_IMAGEWIDTH, 0));
    const auto h = static_cast<int32_t>(Field<uint32_t>(tiff, TIFFTAG_IMAGELENGTH, 0));
    if (w <= 0 || h <= 0 || w > last.width || h > last.height || (w == last.width && h == last.height)) continue;
    if (Field<uint16_t>(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) != samples ||
        Field<uint16_t>(tiff, TIFFTAG_BITSPERSAMPLE, 1) != bits)
      continue;
    info->levels.push_back({w, h});
    info->blocks.push_back(block());
  }
  TIFFClose(tiff);
  return ok;
}

// Whether the level's first tile decodes, else its last: how GDAL's check finds a level whose
// data does not read.
bool LevelReads(TileSource& source, int32_t level) {
  const tiles::TileGrid& grid = source.Grid(level);
  std::vector<int32_t> bands(static_cast<size_t>(source.Info().bandCount));
  for (size_t i = 0; i < bands.size(); ++i) bands[i] = static_cast<int32_t>(i);
  const auto columns = static_cast<int32_t>(grid.xEdges.size()) - 1, rows = static_cast<int32_t>(grid.yEdges.size()) - 1;
  return source.DecodeTile(level, 0, 0, bands.data(), static_cast<int32_t>(bands.size()), 1) != nullptr ||
         source.DecodeTile(level, columns - 1, rows - 1, bands.data(), static_cast<int32_t>(bands.size()), 1) != nullptr;
}

}  // namespace

std::unique_ptr<TileSource> OpenTiffDirect(const char* path) {
  std::unique_ptr<LocalFile> file = LocalFile::Open(path);
  if (!file) return nullptr;
  RasterInfo info;
  if (!DescribeTiff(*file, &info)) return nullptr;
  file.reset();
  std::unique_ptr<TileSource> source = OpenTiffTiles(path, info, true);
  if (!source) return nullptr;
  // An overview none of whose probe tiles reads is left out, as GDAL's check leaves it out; the
  // file is refused when no level reads.
  RasterInfo kept = info;
  kept.levels.clear();
  kept.blocks.clear();
  std::string firstFailure;
  for (int32_t k = 0; k < static_cast<int32_t>(info.levels.size()); ++k) {
    if (k == 0 || LevelReads(*source, k)) {
      kept.levels.push_back(info.levels[static_cast<size_t>(k)]);
      kept.blocks.push_back(info.blocks[static_cast<size_t>(k)]);
    }
  }
  if (!LevelReads(*source, 0)) {
    firstFailure = LastReason();
    bool any = false;
    for (int32_t k = 1; k < static_cast<int32_t>(info.levels.size()) && !any; ++k) any = LevelReads(*source, k);
    if (!any) {
      Fail("%s", firstFailure.c_str());
      AddContext("no level of the file reads");
      return nullptr;
    }
  }
  if (kept.levels.size() == info.levels.size()) return source;
  source.reset();
  return OpenTiffTiles(path, kept, true);
}

}  // namespace vemo::component
