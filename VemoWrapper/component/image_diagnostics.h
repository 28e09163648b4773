// The decoding component's account of itself, for tools and tests: the library never asks for
// it. Both texts are kept per thread by the component, so a host reads them on the thread that
// made the call they describe, right after it.
#pragma once

#include <windows.h>

#include <cstdint>

struct IImageDiagnostics : IUnknown {
  // Slot 3. Why this thread's last Open or Decode failed ("TIFF tile 3,7 of level 0: libtiff:
  // ..."); for a Decode that succeeded with parts of the view left as background because their
  // data did not decode, how many and why the first failed ("1 of 6 tiles of the view did not
  // decode and show the background: TIFF tile 3,7 ..."); "" when it succeeded whole. Copied into
  // text, cut to fit `size` bytes with the terminator. E_POINTER for a null text, E_INVALIDARG
  // for a size below 1.
  virtual HRESULT STDMETHODCALLTYPE GetLastReason(char* text, int32_t size) = 0;
  // Slot 4. How this thread's last Open chose a format: one line per format tried, in order,
  // "name: opened" or "name: declined: reason". Copied as above.
  virtual HRESULT STDMETHODCALLTYPE GetLastOpenReport(char* text, int32_t size) = 0;
  // Slot 5. The range that 8-bit output of the image this thread's last Open read is stretched
  // from, when its samples are deeper than 8 bits: "low to high: how it was found"; "" when its
  // samples are shown as they are. Copied as above.
  virtual HRESULT STDMETHODCALLTYPE GetLastOpenStretch(char* text, int32_t size) = 0;
};

// Answered by QueryInterface on the component's opener (CLSID_ImageOpener).
// {3F6B1D2E-8A47-4C59-B0E3-7D21C4A9F613}
inline constexpr IID IID_IImageDiagnostics = {
    0x3F6B1D2E, 0x8A47, 0x4C59, {0xB0, 0xE3, 0x7D, 0x21, 0xC4, 0xA9, 0xF6, 0x13}};
