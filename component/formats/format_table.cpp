// The table of formats, in the order they are tried. An entry that declines leaves the file to
// the ones after it.
#include "core/format.h"
#ifdef VEMO_WITH_GDAL
#include "formats/gdal/gdal_format.h"
#endif
#include "formats/jp2/jp2_format.h"
#include "formats/tiff/tiff_format.h"

namespace vemo::component {

std::span<const FormatEntry> Formats() {
  static const FormatEntry kTable[] = {
      // First: it decodes a view's tiles at the reduction the view needs, which GDAL's JPEG 2000
      // driver does not; files it declines reach that driver through the GDAL entry.
      kJp2Format,
      // Before GDAL, which reads the same files more slowly; it hands GDAL's checked backend on.
      kTiffFormat,
#ifdef VEMO_WITH_GDAL
      // Last: every local raster format GDAL reads. Windows builds have no GDAL: there the two
      // direct backends are the table, and the tiff entry describes files itself.
      kGdalFormat,
#endif
  };
  return kTable;
}

}  // namespace vemo::component
