#include "j2k_writer.h"

#include <openjpeg.h>

#include <cstring>
#include <fstream>
#include <utility>

namespace vemo::jp2::test {
namespace {

struct Sink {
  std::vector<uint8_t> bytes;
  std::size_t at = 0;
};

OPJ_SIZE_T Write(void* data, OPJ_SIZE_T size, void* user) {
  auto* sink = static_cast<Sink*>(user);
  if (sink->bytes.size() < sink->at + size) sink->bytes.resize(sink->at + size);
  std::memcpy(sink->bytes.data() + sink->at, data, size);
  sink->at += size;
  return size;
}

OPJ_OFF_T Skip(OPJ_OFF_T bytes, void* user) {
  static_cast<Sink*>(user)->at += static_cast<std::size_t>(bytes);
  return bytes;
}

OPJ_BOOL Seek(OPJ_OFF_T at, void* user) {
  static_cast<Sink*>(user)->at = static_cast<std::size_t>(at);
  return OPJ_TRUE;
}

}  // namespace

uint8_t SampleOf(int32_t x, int32_t y, int32_t component) {
  return static_cast<uint8_t>((x * 7 + y * 13 + component * 50) & 0xFF);
}

std::vector<uint8_t> WriteJ2k(const J2kRecipe& r) {
  std::vector<opj_image_cmptparm_t> parts(static_cast<std::size_t>(r.components));
  for (opj_image_cmptparm_t& p : parts) {
    p = {};
    p.dx = p.dy = 1;
    p.w = static_cast<OPJ_UINT32>(r.width);
    p.h = static_cast<OPJ_UINT32>(r.height);
    p.x0 = static_cast<OPJ_UINT32>(r.originX);
    p.y0 = static_cast<OPJ_UINT32>(r.originY);
    p.prec = 8;
    p.sgnd = r.signedSamples ? 1 : 0;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(r.components), parts.data(),
                                        r.components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
  image->x0 = static_cast<OPJ_UINT32>(r.originX);
  image->y0 = static_cast<OPJ_UINT32>(r.originY);
  image->x1 = static_cast<OPJ_UINT32>(r.originX + r.width);
  image->y1 = static_cast<OPJ_UINT32>(r.originY + r.height);
  for (int32_t c = 0; c < r.components; ++c) {
    for (int32_t y = 0; y < r.height; ++y) {
      for (int32_t x = 0; x < r.width; ++x) {
        image->comps[c].data[y * r.width + x] = r.signedSamples ? SampleOf(x, y, c) % 128 : SampleOf(x, y, c);
      }
    }
  }
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 0;  // lossless
  parameters.cp_disto_alloc = 1;
  parameters.numresolution = r.resolutions;
  parameters.image_offset_x0 = r.originX;
  parameters.image_offset_y0 = r.originY;
  if (r.tileSize > 0) {
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tdx = parameters.cp_tdy = r.tileSize;
  }
  parameters.tcp_mct = r.components == 3 ? 1 : 0;
  Sink sink;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, Write);
  opj_stream_set_skip_function(stream, Skip);
  opj_stream_set_seek_function(stream, Seek);
  const bool written = opj_setup_encoder(codec, &parameters, image) && opj_start_compress(codec, image, stream) &&
                       opj_encode(codec, stream) && opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  if (!written) return {};
  sink.bytes.resize(sink.at);
  return sink.bytes;
}

namespace {

void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

}  // namespace

std::vector<uint8_t> WriteEmptyJ2k(int32_t width, int32_t height, int32_t tileSize, int32_t resolutions) {
  std::vector<uint8_t> c;
  Put16(&c, 0xFF4F);  // SOC
  Put16(&c, 0xFF51);  // SIZ: no offsets, one unsigned 8-bit component at full sampling
  Put16(&c, 41);
  Put16(&c, 0);
  for (const int32_t v : {width, height, 0, 0, tileSize, tileSize, 0, 0}) Put32(&c, static_cast<uint32_t>(v));
  Put16(&c, 1);
  c.insert(c.end(), {7, 1, 1});
  Put16(&c, 0xFF52);  // COD: LRCP, one layer, 64 x 64 code-blocks, reversible 5/3
  Put16(&c, 12);
  c.insert(c.end(), {0, 0, 0, 1, 0, static_cast<uint8_t>(resolutions - 1), 4, 4, 0, 1});
  const int32_t subbands = 1 + 3 * (resolutions - 1);
  Put16(&c, 0xFF5C);  // QCD: two guard bits, no quantisation
  Put16(&c, static_cast<uint32_t>(3 + subbands));
  c.push_back(0x40);
  c.insert(c.end(), static_cast<std::size_t>(subbands), 9 << 3);
  const int32_t tiles = ((width + tileSize - 1) / tileSize) * ((height + tileSize - 1) / tileSize);
  for (int32_t t = 0; t < tiles; ++t) {
    Put16(&c, 0xFF90);  // SOT, one tile-part, then SOD and one empty packet per resolution
    Put16(&c, 10);
    Put16(&c, static_cast<uint32_t>(t));
    Put32(&c, static_cast<uint32_t>(14 + resolutions));
    c.insert(c.end(), {0, 1});
    Put16(&c, 0xFF93);
    c.insert(c.end(), static_cast<std::size_t>(resolutions), 0);
  }
  Put16(&c, 0xFFD9);  // EOC
  return c;
}

void SetDecompositionLevels(std::vector<uint8_t>* codestream, uint8_t levels) {
  std::vector<uint8_t>& c = *codestream;
  // Main header segments follow SOC: marker (2 bytes) and length (2 bytes, counting itself).
  for (std::size_t at = 2; at + 4 <= c.size();) {
    const int marker = c[at] << 8 | c[at + 1];
    if (marker == 0xFF52) {  // COD: Scod, progression order, layers (2), colour transform, levels
      c.at(at + 9) = levels;
      return;
    }
    if (marker == 0xFF90) return;  // the first tile-part: no COD in the main header
    at += 2 + (c[at + 2] << 8 | c[at + 3]);
  }
}

void SetTileSize(std::vector<uint8_t>* codestream, uint32_t width, uint32_t height) {
  // SOC, then SIZ: marker, length, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, XTsiz, YTsiz.
  for (const auto& [at, v] : {std::pair<std::size_t, uint32_t>{24, width}, {28, height}}) {
    for (int i = 0; i < 4; ++i) codestream->at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vemo::jp2::test
