// An in-process image component for tests: each test sets its answers, and it records what the
// library asked of it. Registered for CLSID_ImageOpener with CoRegisterClassObject, so it wins
// over any installed component for the life of the fixture.
#pragma once

#include "component/image_component.h"
#include "render/decode_request.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

class FakeComponent {
 public:
  // What the component answers.
  struct Behaviour {
    HRESULT createResult = S_OK;        // of IClassFactory::CreateInstance
    HRESULT openResult = S_OK;
    bool openGivesSource = true;        // Open writes a source pointer on success
    bool openOnlyExistingFiles = false; // Open fails for a path that names no file
    HRESULT describeResult = S_OK;
    ImageDescription description{};     // of every source opened by a path not listed below
    // Sources opened by these paths keep their own description for life, and count the decodes
    // prepared for another image (see Record::foreignDecodes).
    std::vector<std::pair<std::string, ImageDescription>> imagesByPath;
    HRESULT decodeResult = S_OK;
    // Fills the buffer of a decode; by default each byte of row r, byte b is (r * 7 + b) & 0xFF.
    std::function<void(DecodeRequest&)> fill;
  };

  // What the library asked for.
  struct Record {
    int creates = 0;
    std::vector<std::optional<std::string>> openedPaths;
    int describes = 0;
    std::vector<DecodeRequest> decodes;  // copies of each request as Decode received it
    std::vector<std::pair<int32_t, int32_t>> decodeArguments;
    // Decodes that a source of imagesByPath received with the display bands of another image.
    int foreignDecodes = 0;
  };

  FakeComponent();
  ~FakeComponent();
  FakeComponent(const FakeComponent&) = delete;
  FakeComponent& operator=(const FakeComponent&) = delete;

  Behaviour behaviour;

  Record record() const;
  // Opener and source objects alive now.
  int liveObjects() const { return live_.load(); }

  static void DefaultFill(DecodeRequest& request);

 private:
  class Factory;
  class Opener;
  class Source;
  friend class Factory;
  friend class Opener;
  friend class Source;

  mutable std::mutex mutex_;
  Record record_;
  std::atomic<int> live_{0};
  Factory* factory_;
  DWORD cookie_ = 0;
};

// A description with the given size and the component's usual flags and range.
ImageDescription MakeDescription(int32_t width, int32_t height, uint32_t flags = CapSetRegion | CapMagAny | CapUnclipped,
                                 int32_t colourModel = ColourModelRgb, int32_t bands = 3);

// Initialises COM on the calling thread for the life of the object.
class ComScope {
 public:
  ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComScope() { CoUninitialize(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
};

// A UTF-16 string from UTF-8.
std::u16string Utf16(const std::string& utf8);
