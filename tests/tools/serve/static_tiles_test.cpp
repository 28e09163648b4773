// `vemo tiles`' writer: every tile once across shards, skip-complete reruns, and the side files.
#include "fake_component.h"
#include "jpeg_size.h"
#include "static_tiles.h"
#include "tile_pyramid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <unistd.h>

namespace vemo_serve {
namespace {

namespace fs = std::filesystem;

class StaticTiles : public ::testing::Test {
 protected:
  StaticTiles() {
    component_.behaviour.description = MakeDescription(1000, 700);
    folder_ = fs::temp_directory_path() / ("vemo-tiles-test-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    image_ = (folder_ / "odd.tif").string();
    std::ofstream(image_) << "x";
  }
  ~StaticTiles() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The tile files under `dir`, relative to it, and the hidden files.
  std::set<std::string> Files(const fs::path& dir, const std::string& extension, std::set<std::string>* hidden = nullptr) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.path().filename().string()[0] == '.' && hidden != nullptr) hidden->insert(entry.path().string());
      if (entry.is_regular_file() && entry.path().extension() == extension) files.insert(fs::relative(entry.path(), dir).string());
    }
    return files;
  }

  ComScope com_;
  FakeComponent component_;
  fs::path folder_;
  std::string image_;
};

int64_t DeepZoomTotal(Size image, int tileSize) {
  int64_t total = 0;
  for (int level = 0; level <= DeepZoomMaxLevel(image); ++level) {
    const Size c = DeepZoomTileCount(image, DeepZoomGrid{tileSize, 1}, level);
    total += c.width * c.height;
  }
  return total;
}

TEST_F(StaticTiles, ShardsTogetherWriteEveryTileOnceAndRerunsSkipThem) {
  const fs::path out = folder_ / "dzi";
  TilesOptions options;
  options.tileSize = 254;
  options.threads = 3;
  std::set<std::string> all;
  int64_t written = 0;
  for (int shard = 0; shard < 3; ++shard) {
    options.shard = {shard, 3};
    const TilesResult r = WriteTiles(image_, out, options, {});
    EXPECT_EQ(r.skipped, 0);
    written += r.written;
  }
  std::set<std::string> hidden;
  all = Files(out / "odd_files", ".jpg", &hidden);
  EXPECT_EQ(written, DeepZoomTotal({1000, 700}, 254));
  EXPECT_EQ(static_cast<int64_t>(all.size()), written);
  EXPECT_TRUE(hidden.empty()) << *hidden.begin();
  EXPECT_TRUE(all.count("10/3_2.jpg"));
  EXPECT_TRUE(all.count("0/0_0.jpg"));
  std::ifstream tile(out / "odd_files" / "10" / "3_2.jpg", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(tile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(SizeOfPicture(bytes).width, 239);
  EXPECT_EQ(SizeOfPicture(bytes).height, 193);
  EXPECT_TRUE(fs::exists(out / "odd.dzi"));
  EXPECT_TRUE(fs::exists(out / "odd.html"));

  // A rerun after an interruption: a missing tile and a stale temporary file from the run before.
  fs::remove(out / "odd_files" / "10" / "1_1.jpg");
  std::ofstream(out / "odd_files" / "10" / ".1_1.jpg.part") << "half";
  options.shard = {0, 1};
  const TilesResult again = WriteTiles(image_, out, options, {});
  EXPECT_EQ(again.written, 1);
  EXPECT_EQ(again.skipped, written - 1);
  hidden.clear();
  EXPECT_EQ(Files(out / "odd_files", ".jpg", &hidden).size(), all.size());
  EXPECT_TRUE(hidden.empty());
}

TEST_F(StaticTiles, XyzWritesFullTilesAndAPage) {
  const fs::path out = folder_ / "xyz";
  TilesOptions options;
  options.layout = Layout::Xyz;
  options.threads = 2;
  const TilesResult r = WriteTiles(image_, out, options, {});
  const std::set<std::string> files = Files(out, ".jpg");
  EXPECT_EQ(r.written, 1 + 4 + 12);
  EXPECT_EQ(static_cast<int64_t>(files.size()), r.written);
  std::ifstream tile(out / "2" / "3" / "2.jpg", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(tile)), std::istreambuf_iterator<char>());
  EXPECT_EQ(SizeOfPicture(bytes).width, 256);
  EXPECT_EQ(SizeOfPicture(bytes).height, 256);
  EXPECT_TRUE(fs::exists(out / "index.html"));
}

TEST_F(StaticTiles, ADecodeFailureNamesTheTile) {
  component_.behaviour.decodeResult = E_FAIL;
  TilesOptions options;
  try {
    WriteTiles(image_, folder_ / "fail", options, {});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(".jpg"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace vemo_serve
