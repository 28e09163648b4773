// A stand-in decoding component whose Decode only fills the buffer with one byte value: what is
// left of a GetBitmap call is the library's own work. Registered in-process for
// CLSID_ImageOpener for the life of the object, so it wins over the installed component.
#pragma once

#include "component/image_component.h"

namespace vemo_bench {

class MemsetComponent {
 public:
  // The image it describes measures width x height, RGB, 8 bits, every capability set.
  MemsetComponent(int width, int height);
  ~MemsetComponent();
  MemsetComponent(const MemsetComponent&) = delete;
  MemsetComponent& operator=(const MemsetComponent&) = delete;
  bool registered() const { return cookie_ != 0; }

 private:
  class Objects;
  Objects* objects_;
  DWORD cookie_ = 0;
};

}  // namespace vemo_bench
