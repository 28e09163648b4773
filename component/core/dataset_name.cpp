#include "core/dataset_name.h"

#include "core/local_file.h"
#include "core/reason.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>
#include <vector>

namespace vemo::component {
namespace {

// GDAL's file systems that reach the network, each named as "/vsicurl/", "/vsicurl?options"
// or its streaming variant "/vsicurl_streaming/".
constexpr std::string_view kNetworkFileSystems[] = {"/vsicurl", "/vsis3", "/vsigs",   "/vsiaz",      "/vsiadls",
                                                    "/vsioss",  "/vsiswift", "/vsihdfs", "/vsiwebhdfs"};

bool NamesFileSystem(std::string_view name, std::string_view system) {
  for (std::size_t at = name.find(system); at != std::string_view::npos; at = name.find(system, at + 1)) {
    const std::string_view after = name.substr(at + system.size());
    if (after.empty() || after[0] == '/' || after[0] == '?' || after.substr(0, 10) == "_streaming") return true;
  }
  return false;
}

// How a subdataset syntax places its file. `leading` fields come before it; `rest` says the
// file is everything after them (colons included, as GDAL reads GTIFF_DIR:n:file), otherwise
// the name is split at colons outside double quotes and the file is the field after them,
// followed by at most `trailing` more.
struct Syntax {
  std::string_view prefix;  // with its colon, matched without regard to case as GDAL does
  int leading;
  bool rest;
  int trailing;
};

constexpr Syntax kSyntaxes[] = {
    {"GTIFF_DIR:", 1, true, 0},  // GTIFF_DIR:page:file
    {"GTIFF_RAW:", 0, true, 0},  // GTIFF_RAW:file
    {"NITF_IM:", 1, true, 0},    // NITF_IM:image:file
    {"PDF:", 1, true, 0},        // PDF:page:file
    {"NETCDF:", 0, false, 1},    // NETCDF:"file":variable
    {"HDF5:", 0, false, 1},      // HDF5:"file"://path
    {"HDF4_SDS:", 1, false, 1},  // HDF4_SDS:type:"file":index
    {"HDF4_EOS:", 1, false, 2},  // HDF4_EOS:EOS_GRID:"file":grid:field
    {"GPKG:", 0, false, 1},      // GPKG:file:table
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         });
}

// Splits at colons outside double quotes, dropping the quotes; empty when a quote is left open.
std::vector<std::string> SplitFields(std::string_view text) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ':' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (quoted) fields.clear();
  return fields;
}

// The file of `name` in `syntax`, or "" when the name does not fit it.
std::string FileOf(std::string_view body, const Syntax& syntax) {
  if (syntax.rest) {
    std::size_t at = 0;
    for (int i = 0; i < syntax.leading; ++i) {
      at = body.find(':', at);
      if (at == std::string_view::npos) return {};
      ++at;
    }
    return std::string(body.substr(at));
  }
  const std::vector<std::string> fields = SplitFields(body);
  const auto count = static_cast<int>(fields.size());
  if (count <= syntax.leading || count > syntax.leading + 1 + syntax.trailing) return {};
  return fields[static_cast<std::size_t>(syntax.leading)];
}

// A driver's name prefix: two or more letters, digits or underscores and a colon. One letter
// is a drive letter.
bool HasDriverPrefix(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

bool NamesNetwork(const std::string& name) {
  if (name.find("://") != std::string::npos) return true;
  return std::any_of(std::begin(kNetworkFileSystems), std::end(kNetworkFileSystems),
                     [&](std::string_view system) { return NamesFileSystem(name, system); });
}

DatasetName ParseDatasetName(const std::string& name) {
  if (NamesNetwork(name)) return {NameKind::kNetwork, {}};
  for (const Syntax& syntax : kSyntaxes) {
    if (!StartsWithNoCase(name, syntax.prefix)) continue;
    std::string file = FileOf(std::string_view(name).substr(syntax.prefix.size()), syntax);
    if (file.empty()) return {NameKind::kUnknown, {}};
    return {NameKind::kSubdataset, std::move(file)};
  }
  if (name.empty() || name[0] == '<' || HasDriverPrefix(name)) return {NameKind::kUnknown, {}};
  return {NameKind::kFile, name};
}

bool IsReadableLocalDataset(const char* name) {
  if (name == nullptr || name[0] == '\0') return Fail("no path");
  const DatasetName parsed = ParseDatasetName(name);
  switch (parsed.kind) {
    case NameKind::kFile:
      return IsReadableLocalFile(name);
    case NameKind::kSubdataset:
      if (IsReadableLocalFile(parsed.file.c_str())) return true;
      AddContext("the file %s of the subdataset", parsed.file.c_str());
      return false;
    case NameKind::kNetwork:
      return Fail("a URL or network file system: the component opens local files only");
    case NameKind::kUnknown:
      break;
  }
  return Fail("not a local file nor a page or subdataset name that the component can check");
}

}  // namespace vemo::component
