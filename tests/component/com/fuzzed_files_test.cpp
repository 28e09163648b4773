// Files found by fuzzing that once took the host down inside Open: they now fail to open with
// the format error, and the process lives on.
#include "component_module.h"

#include <gtest/gtest.h>

#include <string>

namespace vemo::test {
namespace {

std::string Fixture(const char* name) { return std::string(VEMO_COM_TEST_DATA) + "/" + name; }

TEST(FuzzedFiles, DamagedFilesFailToOpenWithoutAbortingTheHost) {
  const char* const cases[] = {
      // A JP2 whose last tile-part ends its codestream box without an end marker, with more
      // bytes after the box: OpenJPEG fails on it directly, and read through GDAL's stream it
      // asserts and aborts.
      "codec-assertion.jp2",
      // A JP2 without an image header box, whose codestream GDAL's driver hands OpenJPEG over
      // that stream all the same, with the same end.
      "codec-assertion-no-ihdr.jp2",
      // A damaged signature box: GDAL's driver still takes the file for JPEG 2000.
      "codec-assertion-bad-signature.jp2",
  };
  for (const char* name : cases) {
    HRESULT hr = S_OK;
    IImageSource* source = OpenImage(Fixture(name).c_str(), &hr);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)) << name;
    EXPECT_EQ(source, nullptr) << name;
  }
}

}  // namespace
}  // namespace vemo::test
