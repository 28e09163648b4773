// The module's count of live objects and server locks, which DllCanUnloadNow reads.
#pragma once

namespace vemo::component {

void ModuleAddRef();
void ModuleRelease();
// True when no object is alive and no lock is held.
bool ModuleIsIdle();

// Holds one count for the lifetime of a COM object that embeds it.
class ModuleReference {
 public:
  ModuleReference() { ModuleAddRef(); }
  ~ModuleReference() { ModuleRelease(); }
  ModuleReference(const ModuleReference&) = delete;
  ModuleReference& operator=(const ModuleReference&) = delete;
};

}  // namespace vemo::component
