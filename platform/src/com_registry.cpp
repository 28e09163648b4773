// Installed in-process servers, the layer's counterpart of the system registry.
//
// Each class has a registration file named after its identifier in registry form
// ("{C08EC2C9-2633-4B5D-9B24-60157F275832}"); its first line is the path of the module that serves
// the class, a relative path being taken from the folder that holds the registration folder. The
// folders searched are "comreg" beside this library, so an installed tree works with no set-up,
// then those listed in POSIXWIN_COMREG_PATH (colon-separated). File names come from the GUID only,
// so no caller-supplied text ever reaches a path.
#include "com_internal.h"
#include "guid_text.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Module {
  fs::path path;  // canonical, so each file is loaded once whatever path named it
  void* handle;
  LPFNGETCLASSOBJECT get_class_object;
  LPFNCANUNLOADNOW can_unload_now;  // may be null: such a module stays loaded
  unsigned busy;                    // calls into the module under way; it is not unloaded meanwhile
};

std::mutex modules_mutex;
std::list<Module> modules;  // a list, so an entry stays put while a call into it is under way

const char anchor = 0;  // an address inside this library, for dladdr

fs::path BuiltinRegistryFolder() {
  Dl_info info{};
  if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  fs::path library = fs::canonical(info.dli_fname, error);
  if (error) library = info.dli_fname;
  return library.parent_path() / POSIXWIN_COMREG_SUBDIR;
}

std::vector<fs::path> RegistryFolders() {
  static const fs::path builtin = BuiltinRegistryFolder();
  std::vector<fs::path> folders;
  if (!builtin.empty()) folders.push_back(builtin);
  // Read at each lookup, so a folder added by the process later is seen.
  if (const char* extra = std::getenv("POSIXWIN_COMREG_PATH")) {
    const std::string list = extra;
    for (size_t start = 0; start <= list.size();) {
      const size_t end = std::min(list.find(':', start), list.size());
      if (end > start) folders.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  return folders;
}

// The module path registered for the class in folder, if there is a registration there.
std::optional<fs::path> ReadRegistration(fs::path folder, const char* file_name) {
  std::ifstream file(folder / file_name);
  std::string line;
  if (!file || !std::getline(file, line)) return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  if (line.empty()) return std::nullopt;
  fs::path module = line;
  if (module.is_relative()) {
    if (!folder.has_filename()) folder = folder.parent_path();  // a trailing '/'
    module = folder.parent_path() / module;
  }
  return module;
}

// Marks the module busy and returns it; null when it is not loaded. Call with the lock held.
Module* AcquireLoaded(const fs::path& path) {
  for (Module& module : modules) {
    if (module.path == path) {
      ++module.busy;
      return &module;
    }
  }
  return nullptr;
}

// The loaded module for path, marked busy; loads it on first use.
HRESULT AcquireModule(const fs::path& path, Module** out) {
  {
    const std::lock_guard lock(modules_mutex);
    if ((*out = AcquireLoaded(path)) != nullptr) return S_OK;
  }
  // Loaded without the lock, so a module whose initialisation activates a class cannot deadlock.
  // The file exists (its path was resolved), so a refusal here is a fault in the module.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return CO_E_ERRORINDLL;
  auto get_class_object = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
  if (get_class_object == nullptr) {
    dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  auto can_unload_now = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
  const std::lock_guard lock(modules_mutex);
  if ((*out = AcquireLoaded(path)) != nullptr) {
    dlclose(handle);  // another thread loaded it meanwhile: drop this extra reference
    return S_OK;
  }
  modules.push_back({path, handle, get_class_object, can_unload_now, 1});
  *out = &modules.back();
  return S_OK;
}

HRESULT GetClassObjectFrom(const fs::path& registered, REFCLSID clsid, REFIID riid, void** object) {
  std::error_code error;
  const fs::path path = fs::canonical(registered, error);
  if (error) return CO_E_DLLNOTFOUND;
  Module* module = nullptr;
  const HRESULT loaded = AcquireModule(path, &module);
  if (FAILED(loaded)) return loaded;
  const HRESULT hr = module->get_class_object(clsid, riid, object);
  const std::lock_guard lock(modules_mutex);
  --module->busy;
  return hr;
}

}  // namespace

namespace posixwin {

HRESULT GetInstalledClassObject(REFCLSID clsid, REFIID riid, void** object) {
  try {
    char file_name[kGuidTextLength + 1];
    FormatGuid(clsid, file_name);
    for (const fs::path& folder : RegistryFolders()) {
      if (const std::optional<fs::path> module = ReadRegistration(folder, file_name)) {
        return GetClassObjectFrom(*module, clsid, riid, object);
      }
    }
    return REGDB_E_CLASSNOTREG;
  } catch (const std::exception&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace posixwin

extern "C" void WINAPI CoFreeUnusedLibraries(void) {
  std::list<Module> unloaded;
  {
    // Decided under the lock, so no new call can enter a module between its answer and its removal.
    const std::lock_guard lock(modules_mutex);
    for (auto it = modules.begin(); it != modules.end();) {
      const auto next = std::next(it);
      if (it->busy == 0 && it->can_unload_now != nullptr && it->can_unload_now() == S_OK) {
        unloaded.splice(unloaded.end(), modules, it);
      }
      it = next;
    }
  }
  // Closed without the lock: a module's teardown may call back into COM.
  for (const Module& module : unloaded) dlclose(module.handle);
}
