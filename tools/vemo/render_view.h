// One view of an open image, rendered through GetBitmap in bands of rows (render_plan.h) so that
// a long render can show its progress.
#pragma once

#include "args.h"
#include "host.h"
#include "picture.h"

#include <functional>
#include <string>

namespace vemo_cli {

// The floor(W x m) by floor(H x m) pixels of `rect` at `level`, without the bitmaps' padding
// column. `progress` hears the fraction done after each band. Parts of the view whose data did
// not decode are black, a band none of whose parts decoded too: `damage` then gets the
// component's first reason for it. RunError, with the component's reason, when no band renders;
// `file` names the image in it.
Picture RenderView(const vemo_host::Reader& reader, const Rect& rect, int level,
                   const std::function<void(double)>& progress, const std::string& file, std::string* damage);

}  // namespace vemo_cli
