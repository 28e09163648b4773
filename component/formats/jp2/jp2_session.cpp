#include "jp2_session.h"

#include "core/reason.h"

#include <cstring>

namespace vemo::jp2 {
namespace {

void Silent(const char*, void*) {}

// OpenJPEG's errors become this thread's reason, its message's line break dropped.
void Record(const char* message, void*) {
  const std::size_t length = std::strcspn(message, "\n");
  component::Fail("OpenJPEG: %.*s", static_cast<int>(length), message);
}

}  // namespace

Jp2Session::~Jp2Session() {
  if (image_ != nullptr) opj_image_destroy(image_);
  if (codec_ != nullptr) opj_destroy_codec(codec_);
  if (stream_ != nullptr) opj_stream_destroy(stream_);
}

bool Jp2Session::Start(opj_stream_t* stream, OPJ_CODEC_FORMAT format, int32_t threads) {
  stream_ = stream;
  codec_ = opj_create_decompress(format);
  if (stream_ == nullptr || codec_ == nullptr) return component::Fail("out of memory for an OpenJPEG decoder");
  opj_set_info_handler(codec_, Silent, nullptr);
  opj_set_warning_handler(codec_, Silent, nullptr);
  opj_set_error_handler(codec_, Record, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec_, &parameters)) return component::Fail("OpenJPEG: decoder set-up failed");
  if (threads > 1 && opj_has_thread_support()) opj_codec_set_threads(codec_, threads);
  return opj_read_header(stream_, codec_, &image_) && image_ != nullptr;
}

OPJ_CODEC_FORMAT SniffFormat(const unsigned char* head, std::size_t length) {
  static const unsigned char kJp2Box[] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  static const unsigned char kCodestream[] = {0xFF, 0x4F, 0xFF, 0x51};
  if (length >= sizeof kJp2Box && std::memcmp(head, kJp2Box, sizeof kJp2Box) == 0) return OPJ_CODEC_JP2;
  if (length >= sizeof kCodestream && std::memcmp(head, kCodestream, sizeof kCodestream) == 0) return OPJ_CODEC_J2K;
  return OPJ_CODEC_UNKNOWN;
}

}  // namespace vemo::jp2
