// What the decoding component says about this thread's last call into it, through its
// diagnostics interface (component/image_diagnostics.h): the only thing besides the eight
// exports that the hosts ask of it.
#pragma once

#include <string>

namespace vemo_host {

// Why the last LoadFile or GetBitmap on this thread failed in the component, or, for a GetBitmap
// that gave a bitmap with parts of the view as background because their data did not decode,
// which parts and why; "" when it did neither or when the component cannot be asked.
std::string ComponentReason();

// Which format the component tried for the last LoadFile on this thread and why each declined.
std::string ComponentOpenReport();

// The range the last LoadFile's image on this thread is stretched from for display; "" when its
// samples are shown as they are.
std::string ComponentStretch();

}  // namespace vemo_host
