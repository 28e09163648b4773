// Fuzzes opening and decoding files through the component's COM interface only, as the library
// does: CoCreateInstance of the opener, Open, GetDescription and Decode. Built once per format
// family (VEMO_FUZZ_EXTENSION names the input file; the corpus and dictionary steer the format):
// TIFF (libtiff's direct path and GDAL's), JPEG 2000 (OpenJPEG's direct path) and the formats
// read through GDAL alone.
#include "component/image_component.h"
#include "render/decode_request.h"

#include <windows.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

IImageOpener* opener = nullptr;

// The largest output side of a scene: enough to cross tile and level edges, small enough that
// every input runs in milliseconds.
constexpr double kSceneSide = 96;

// RAM-backed when the machine has it, so writing each input costs no disk traffic.
std::string InputPath(const char* extension) {
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/vemo-fuzz-" + std::to_string(getpid()) + extension;
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}

void DecodeScene(IImageSource* source, const ImageDescription& description, bool display, ViewRect scene,
                 double magnification) {
  DecodeRequest request;
  ClearDecodeRequest(&request);
  PrepareDecodeRequest(&request, description, display);
  request.sceneRect = scene;
  request.magnification = magnification;
  ComputeRowStride(&request);
  AllocateDecodeBuffer(&request);
  if (request.buffer == nullptr) return;
  source->Decode(&request, 2, 0);
  ReleaseDecodeBuffer(&request);
}

// Images above this many pixels are opened and described but not decoded, and those above a
// quarter of it get scenes at their near corner only: a few hundred bytes can declare a flat
// image of many megapixels, and decoding it (a multi-scan JPEG's coefficient buffer holds the
// whole image, OpenJPEG sets up every code-block of a tile) measures the codec's speed rather
// than the component's handling, at a few executions a second.
constexpr double kMaxDecodedPixels = 1024.0 * 1024;

// The whole image fitted to one scene, windows at full size and at 1:4 across its middle and
// its far corner, one enlarged, and a native-sample read of the fitted scene; for a large image,
// a full-size and a 1:4 window at its near corner, the latter also in native samples.
void DecodeScenes(IImageSource* source, const ImageDescription& d) {
  const double w = d.width, h = d.height;
  if (w * h > kMaxDecodedPixels) return;
  if (w * h > kMaxDecodedPixels / 4) {
    DecodeScene(source, d, true, {-8, -8, 64, 64}, 1.0);
    DecodeScene(source, d, true, {0, 0, 48, 48}, 0.25);
    DecodeScene(source, d, false, {0, 0, 48, 48}, 0.25);
    return;
  }
  const double fit = std::min(1.0, kSceneSide / std::max(w, h));
  const ViewRect whole{0, 0, std::max(1.0, std::floor(w * fit)), std::max(1.0, std::floor(h * fit))};
  DecodeScene(source, d, true, whole, fit);
  DecodeScene(source, d, true, {w / 2 - 24, h / 2 - 24, 48, 48}, 1.0);
  DecodeScene(source, d, true, {w - 40, h - 40, 64, 64}, 1.0);
  DecodeScene(source, d, true, {w / 3, h / 3, 40, 40}, 0.25);
  DecodeScene(source, d, true, {w / 2 - 4, h / 2 - 4, 32, 32}, 4.0);
  DecodeScene(source, d, false, whole, fit);
}

void StartImageFileFuzzing() {
  // One decoding thread beside the caller: the pool's hand-offs are fuzzed, and a run of many
  // jobs does not start a pool per core in each.
  setenv("VEMO_THREADS", "2", 0);
  // A tile cache well under the 2 GB limit on resident memory, so that what the limit catches is
  // one input's allocations, not the cache filling up over many.
  setenv("VEMO_CACHE_MB", "64", 0);
  // GDAL's JPEG 2000 driver gives each block's codec a pool of GDAL_NUM_THREADS threads, at
  // least one, unless this is set: a thread started and joined for every block read, which under
  // the sanitizer costs more than the decode. The component sets its own codecs' threads.
  setenv("OPJ_NUM_THREADS", "0", 0);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
      FAILED(CoCreateInstance(CLSID_ImageOpener, nullptr, CLSCTX_INPROC_SERVER, IID_IImageOpener,
                              reinterpret_cast<void**>(&opener)))) {
    std::fprintf(stderr, "the image component cannot be created: is lib/comreg beside the platform layer?\n");
    std::exit(1);
  }
}

void FuzzImageFile(const uint8_t* data, size_t size, const char* extension) {
  const std::string path = InputPath(extension);
  if (!WriteInput(path, data, size)) return;
  IImageSource* source = nullptr;
  if (SUCCEEDED(opener->Open(path.c_str(), 0, &source)) && source != nullptr) {
    ImageDescription description{};
    if (SUCCEEDED(source->GetDescription(&description)) && description.width > 0 && description.height > 0) {
      DecodeScenes(source, description);
    }
    source->Release();
  }
  unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartImageFileFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzImageFile(data, size, VEMO_FUZZ_EXTENSION);
  return 0;
}
