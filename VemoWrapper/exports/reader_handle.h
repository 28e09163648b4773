// Reader handles name slots of one process-wide table by index and generation, so a handle that
// was destroyed, forged or never made reaches no image, whatever memory it once stood for.
//
// A slot holds its image by a counted reference. Each call takes a reference of its own under the
// table's lock, which is held only to copy or swap a pointer, never while the component works;
// so LoadFile or VemoReaderDestroy on another thread never frees an image a call still uses: the
// image goes when its last reference does, and a call sees one image from start to end.
#pragma once

#include "VemoWrapper.h"
#include "component/image_component.h"

#include <memory>

// A counted reference to an open image; the last one releases the component's source.
using ImageRef = std::shared_ptr<IImageSource>;

// Takes over the reference `source` carries; null when memory is short (the source is then
// released).
ImageRef AdoptImage(IImageSource* source);

// A new live handle with no image, or null when memory is short or the table is full.
ReaderHandle CreateReaderHandle();

// Ends a live handle: from now on it is refused everywhere. Its image goes with the last call
// still using it. Anything else is ignored.
void DestroyReaderHandle(ReaderHandle handle);

// Whether the handle is live (made and not yet destroyed).
bool ReaderHandleIsLive(ReaderHandle handle);

// The image of a live handle, with a reference of the caller's own; null for a handle that is
// not live or holds no image.
ImageRef ReaderImage(ReaderHandle handle);

// Puts `image` into a live handle; the image it held goes with its last reference. False, with
// nothing changed, when the handle is not live.
bool ReplaceReaderImage(ReaderHandle handle, ImageRef image);
