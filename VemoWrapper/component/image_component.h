// The image decoding component as the library sees it: an in-process COM server that opens a
// file, describes the image and decodes a scene of it into a buffer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct DecodeRequest;

// Filled by IImageSource::GetDescription. 48 bytes, little-endian.
struct ImageDescription {
  int32_t reserved0;         // not read by the library
  uint32_t flags;            // capability flags (Cap* below)
  int32_t width;             // full-resolution pixels
  int32_t height;            // full-resolution pixels
  int32_t colourModel;       // 0 RGB, 3 grey, 3000 "n bands" (see DecodeRequest)
  int32_t bandCount;
  int32_t bitsPerSample;
  int32_t reserved28;        // not read by the library
  double maxMagnification;
  double minMagnification;
};
static_assert(sizeof(ImageDescription) == 48);
static_assert(offsetof(ImageDescription, flags) == 4);
static_assert(offsetof(ImageDescription, width) == 8);
static_assert(offsetof(ImageDescription, height) == 12);
static_assert(offsetof(ImageDescription, colourModel) == 16);
static_assert(offsetof(ImageDescription, bandCount) == 20);
static_assert(offsetof(ImageDescription, bitsPerSample) == 24);
static_assert(offsetof(ImageDescription, reserved28) == 28);
static_assert(offsetof(ImageDescription, maxMagnification) == 32);
static_assert(offsetof(ImageDescription, minMagnification) == 40);

// Capability flags of an ImageDescription; the view reads these four bits and no others.
enum : uint32_t {
  CapSetRegion = 0x01,      // the region may be set
  CapMagPowerOfTwo = 0x02,  // the magnification may be set, snapped to a power of two
  CapMagAny = 0x04,         // the magnification may be set to any value (wins over 0x02)
  CapUnclipped = 0x20,      // the region is not clipped to the image
};

// Colour model codes used by descriptions and requests.
enum : int32_t {
  ColourModelRgb = 0,
  ColourModelGrey = 3,
  ColourModelBands = 3000,
};

struct IImageSource : IUnknown {
  // Slot 3.
  virtual HRESULT STDMETHODCALLTYPE GetDescription(ImageDescription* description) = 0;
  // Slot 4. `mode` is always 2 and `reserved` always 0 from the library.
  virtual HRESULT STDMETHODCALLTYPE Decode(DecodeRequest* request, int32_t mode, int32_t reserved) = 0;
};

struct IImageOpener : IUnknown {
  // Slot 3. `path` is in the ANSI code page, or null; `reserved` is always 0. On success
  // *source holds one reference that the caller owns.
  virtual HRESULT STDMETHODCALLTYPE Open(const char* path, int32_t reserved, IImageSource** source) = 0;
};

// {C08EC2C9-2633-4B5D-9B24-60157F275832}
inline constexpr CLSID CLSID_ImageOpener = {
    0xC08EC2C9, 0x2633, 0x4B5D, {0x9B, 0x24, 0x60, 0x15, 0x7F, 0x27, 0x58, 0x32}};
// {0D179423-472C-446C-B9F8-B3B9DB868239}
inline constexpr IID IID_IImageOpener = {
    0x0D179423, 0x472C, 0x446C, {0xB9, 0xF8, 0xB3, 0xB9, 0xDB, 0x86, 0x82, 0x39}};
// The library never asks for this one; the component answers QueryInterface with it.
// {6E1A54B3-9C0D-4F2E-8B7A-3D5C1E9F0A42}
inline constexpr IID IID_IImageSource = {
    0x6E1A54B3, 0x9C0D, 0x4F2E, {0x8B, 0x7A, 0x3D, 0x5C, 0x1E, 0x9F, 0x0A, 0x42}};
