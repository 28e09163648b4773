// One use of OpenJPEG on one file: a stream, a decompressor that reports nothing, and the image
// its header describes. OpenJPEG's codecs are not thread-safe, so every decode has its own.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>

namespace vemo::jp2 {

class Jp2Session {
 public:
  Jp2Session() = default;
  ~Jp2Session();
  Jp2Session(const Jp2Session&) = delete;
  Jp2Session& operator=(const Jp2Session&) = delete;

  // Takes the stream (null when it could not be made) and reads the headers, with `threads`
  // OpenJPEG threads for the decode.
  bool Start(opj_stream_t* stream, OPJ_CODEC_FORMAT format, int32_t threads);

  opj_codec_t* codec() const { return codec_; }
  opj_stream_t* stream() const { return stream_; }
  opj_image_t* image() const { return image_; }

 private:
  opj_stream_t* stream_ = nullptr;
  opj_codec_t* codec_ = nullptr;
  opj_image_t* image_ = nullptr;
};

// The codec of the file's first bytes: JP2 for the JPEG 2000 signature box, J2K for a bare
// codestream, OPJ_CODEC_UNKNOWN otherwise.
OPJ_CODEC_FORMAT SniffFormat(const unsigned char* head, std::size_t length);

}  // namespace vemo::jp2
