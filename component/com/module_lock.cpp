#include "com/module_lock.h"

#include <atomic>

namespace vemo::component {
namespace {
std::atomic<long> g_count{0};
}

void ModuleAddRef() { g_count.fetch_add(1, std::memory_order_relaxed); }
void ModuleRelease() { g_count.fetch_sub(1, std::memory_order_acq_rel); }
bool ModuleIsIdle() { return g_count.load(std::memory_order_acquire) == 0; }

}  // namespace vemo::component
