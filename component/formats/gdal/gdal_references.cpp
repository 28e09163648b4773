#include "formats/gdal/gdal_references.h"

#include "core/dataset_name.h"
#include "core/local_file.h"
#include "core/reason.h"
#include "formats/gdal/gdal_drivers.h"

#include <cpl_minixml.h>
#include <cpl_string.h>

#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>

namespace vemo::component {
namespace {

// Deeper nesting of VRTs than real mosaics use; a bound, so that a cycle ends.
constexpr int kMaxDepth = 16;

// Files that GDAL opens beside a file with any driver: external overviews and masks.
constexpr const char* kSiblingSuffixes[] = {".ovr", ".OVR", ".msk", ".MSK", ".aux", ".AUX"};

// The elements of a VRT that name a data set GDAL opens: sources, warped and pan-sharpened
// inputs; and the metadata items that name geolocation arrays.
constexpr const char* kNameElements[] = {"SourceFilename", "SourceDataset"};
constexpr const char* kNameItems[] = {"X_DATASET", "Y_DATASET"};

bool NamesDataset(const CPLXMLNode* element) {
  for (const char* name : kNameElements) {
    if (EQUAL(element->pszValue, name)) return true;
  }
  if (!EQUAL(element->pszValue, "MDI")) return false;
  for (const char* key : kNameItems) {
    if (EQUAL(CPLGetXMLValue(element, "key", ""), key)) return true;
  }
  return false;
}

struct Walk {
  std::set<std::string> seen;  // names already checked, so a mosaic of one file is checked once
};

bool CheckName(const std::string& name, int depth, Walk& walk);

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The name a VRT source stands for: relative to the VRT's folder when it says so, as GDAL
// resolves it (for a subdataset, its file).
std::string Resolve(const std::string& name, bool relative, const std::string& folder) {
  if (!relative) return name;
  const DatasetName parsed = ParseDatasetName(name);
  if (parsed.kind != NameKind::kSubdataset) return IsAbsolute(name) ? name : folder + "/" + name;
  if (IsAbsolute(parsed.file)) return name;
  std::string resolved = name;
  resolved.replace(resolved.rfind(parsed.file), parsed.file.size(), folder + "/" + parsed.file);
  return resolved;
}

bool CheckSource(const CPLXMLNode* element, const std::string& folder, int depth, Walk& walk) {
  const std::string value = CPLGetXMLValue(element, nullptr, "");
  const bool relative = std::strcmp(CPLGetXMLValue(element, "relativeToVRT", "0"), "0") != 0;
  const std::string name = Resolve(value, relative, folder);
  if (!IsReadableLocalDataset(name.c_str())) {
    AddContext("its source %s", value.c_str());
    return false;
  }
  return CheckName(name, depth + 1, walk);
}

// Every value in the tree is searched for a URL, so that none reaches GDAL by a path this
// walk does not know of; the elements that name data sets are checked as names.
bool CheckNodes(const CPLXMLNode* node, const std::string& folder, int depth, Walk& walk) {
  for (; node != nullptr; node = node->psNext) {
    if (node->eType == CXT_Text && NamesNetwork(node->pszValue)) {
      return Fail("it refers to %s, on the network: the component opens local files only", node->pszValue);
    }
    if (node->eType != CXT_Element && node->eType != CXT_Attribute) continue;
    if (node->eType == CXT_Element && NamesDataset(node) && !CheckSource(node, folder, depth, walk)) return false;
    if (!CheckNodes(node->psChild, folder, depth, walk)) return false;
  }
  return true;
}

bool CheckVrt(const std::string& path, int depth, Walk& walk) {
  CPLXMLNode* tree = CPLParseXMLFile(path.c_str());
  if (tree == nullptr) return Fail("a VRT that is not well-formed XML");
  const bool ok = CheckNodes(tree, Folder(path), depth, walk);
  CPLDestroyXMLNode(tree);
  return ok;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CheckName(const std::string& name, int depth, Walk& walk) {
  if (!walk.seen.insert(name).second) return true;
  if (depth > kMaxDepth) return Fail("VRTs nested more than %d deep", kMaxDepth);
  GDALDriverH driver = GDALIdentifyDriverEx(name.c_str(), GDAL_OF_RASTER, nullptr, nullptr);
  if (driver == nullptr) return true;  // no driver reads it: GDAL's open fails with its own reason
  if (const char* refused = RefusedDriverReason(driver)) {
    return Fail("GDAL's %s driver would read %s, which the component does not use: %s",
                GDALGetDriverShortName(driver), name.c_str(), refused);
  }
  if (EQUAL(GDALGetDriverShortName(driver), "VRT")) {
    if (!CheckVrt(name, depth, walk)) {
      if (depth > 0) AddContext("%s", name.c_str());
      return false;
    }
  }
  const DatasetName parsed = ParseDatasetName(name);
  for (const char* suffix : kSiblingSuffixes) {
    const std::string sibling = parsed.file + suffix;
    if (IsFile(sibling) && !CheckName(sibling, depth + 1, walk)) return false;
  }
  return true;
}

}  // namespace

bool CheckReferencesBeforeOpen(const char* name) {
  Walk walk;
  return CheckName(name, 0, walk);
}

bool CheckFileList(GDALDatasetH dataset) {
  char** files = GDALGetFileList(dataset);
  bool ok = true;
  for (char** file = files; ok && file != nullptr && *file != nullptr; ++file) {
    if (NamesNetwork(*file)) ok = Fail("it reads %s, on the network: the component opens local files only", *file);
  }
  CSLDestroy(files);
  return ok;
}

}  // namespace vemo::component
