#include "jp2_file.h"

#include "jp2_cells.h"
#include "jp2_decode.h"
#include "jp2_session.h"
#include "jp2_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>
#include <vector>

namespace vemo::jp2 {
namespace {

bool ReadLayout(const Jp2Session& session, Jp2Layout* layout) {
  const opj_image_t* image = session.image();
  if (image->numcomps == 0 || image->x1 <= image->x0 || image->y1 <= image->y0 || image->x1 > INT32_MAX ||
      image->y1 > INT32_MAX) {
    return false;
  }
  const opj_image_comp_t& first = image->comps[0];
  for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
    const opj_image_comp_t& comp = image->comps[c];
    if (comp.dx != 1 || comp.dy != 1 || comp.sgnd != 0 || comp.prec != first.prec || comp.prec == 0 || comp.prec > 16) {
      return false;
    }
  }
  if (image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC) return false;
  opj_codestream_info_v2_t* info = opj_get_cstr_info(session.codec());
  if (info == nullptr) return false;
  layout->originX = static_cast<int32_t>(image->x0);
  layout->originY = static_cast<int32_t>(image->y0);
  layout->width = static_cast<int32_t>(image->x1 - image->x0);
  layout->height = static_cast<int32_t>(image->y1 - image->y0);
  layout->components = static_cast<int32_t>(image->numcomps);
  layout->precision = static_cast<int32_t>(first.prec);
  layout->tileOriginX = static_cast<int32_t>(info->tx0);
  layout->tileOriginY = static_cast<int32_t>(info->ty0);
  layout->tileWidth = static_cast<int32_t>(info->tdx);
  layout->tileHeight = static_cast<int32_t>(info->tdy);
  layout->tilesAcross = static_cast<int32_t>(info->tw);
  layout->tilesDown = static_cast<int32_t>(info->th);
  OPJ_UINT32 resolutions = 0;
  if (info->m_default_tile_info.tccp_info != nullptr) {
    resolutions = info->m_default_tile_info.tccp_info[0].numresolutions;
    for (OPJ_UINT32 c = 1; c < info->nbcomps; ++c) {
      resolutions = std::min(resolutions, info->m_default_tile_info.tccp_info[c].numresolutions);
    }
  }
  opj_destroy_cstr_info(&info);
  layout->resolutions = static_cast<int32_t>(resolutions);
  return layout->tileWidth > 0 && layout->tileHeight > 0 && layout->tilesAcross > 0 && layout->tilesDown > 0 &&
         layout->resolutions > 0;
}

// Decodes the first cell at the coarsest reduction: the file's data can be read and comes out
// with the components its header promised (a palette or another colour transform would not).
bool Probe(const Jp2File& file) {
  const int32_t reduction = file.layout.resolutions - 1;
  const Jp2Cells cells = CellsAt(file.layout, reduction);
  std::vector<int32_t> bands(static_cast<std::size_t>(file.layout.components));
  std::iota(bands.begin(), bands.end(), 0);
  const Jp2Area area{cells.xImage[0], cells.yImage[0], cells.xImage[1], cells.yImage[1]};
  return DecodeJp2Area(file, reduction, area, bands.data(), file.layout.components, SampleBytesOf(file.layout), 1) !=
         nullptr;
}

}  // namespace

Jp2File::~Jp2File() {
  if (fd >= 0) close(fd);
}

int32_t SampleBytesOf(const Jp2Layout& layout) { return layout.precision <= 8 ? 1 : 2; }

std::unique_ptr<Jp2File> OpenJp2File(const char* path) {
  if (path == nullptr) return nullptr;
  auto file = std::make_unique<Jp2File>();
  file->fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (file->fd < 0 || fstat(file->fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  file->size = static_cast<uint64_t>(status.st_size);
  unsigned char head[12];
  if (!ReadAt(file->fd, 0, head, sizeof head)) return nullptr;
  file->layout.format = SniffFormat(head, sizeof head);
  if (file->layout.format == OPJ_CODEC_UNKNOWN) return nullptr;
  {
    Jp2Session session;
    if (!session.Start(NewFileStream(file->fd, file->size), file->layout.format, 1) ||
        !ReadLayout(session, &file->layout)) {
      return nullptr;
    }
  }
  // The probe decodes through the index too: an index that OpenJPEG does not follow is dropped.
  file->index = IndexCodestream(file->fd, file->size, file->layout.format,
                                file->layout.tilesAcross * file->layout.tilesDown);
  if (file->index && Probe(*file)) return file;
  file->index.reset();
  if (!Probe(*file)) return nullptr;
  return file;
}

}  // namespace vemo::jp2
