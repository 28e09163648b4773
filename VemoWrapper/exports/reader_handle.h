// A reader handle is a heap cell of one pointer: null, or the IImageSource of the open image.
// Threads may call on one handle at once, one of them opening another image in it: the cell is
// read and written only under a lock of its own, and a caller works on a reference of its own,
// so that an image replaced meanwhile stays alive until the caller is done with it.
#pragma once

#include "VemoWrapper.h"
#include "component/image_component.h"

inline IImageSource** ReaderCell(ReaderHandle handle) { return static_cast<IImageSource**>(handle); }

// The open image of a handle with a reference for the caller to Release, or null for a null
// handle or one with no image.
IImageSource* AcquireReaderSource(ReaderHandle handle);

// Puts `source` (and its reference) in the handle; the image it held before comes back, its
// reference now the caller's.
IImageSource* ExchangeReaderSource(ReaderHandle handle, IImageSource* source);

// Whether the handle holds an image at this moment.
bool ReaderHasSource(ReaderHandle handle);

// Releases a reference from AcquireReaderSource on every way out of a scope.
class SourceReference {
 public:
  explicit SourceReference(ReaderHandle handle) : source_(AcquireReaderSource(handle)) {}
  ~SourceReference() {
    if (source_ != nullptr) source_->Release();
  }
  SourceReference(const SourceReference&) = delete;
  SourceReference& operator=(const SourceReference&) = delete;
  IImageSource* get() const { return source_; }

 private:
  IImageSource* source_;
};
