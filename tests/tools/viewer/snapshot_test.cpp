// `vemo-view --snapshot` from the outside: the frame it writes is GetBitmap's view of the
// visible rectangle, as PNG or BMP by the name, and a file it cannot show ends it with a message and no window.
#include "host.h"

#include <SDL.h>
#include <png.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch folder with a 600-pixel sample made by `vemo sample` and a text file, for the suite.
class ViewerSnapshot : public ::testing::Test {
 protected:
  struct Result {
    int exitCode;  // -1 when the program did not end normally
    std::string output;  // stdout and stderr together
  };

  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("viewer_snapshot_test_" + std::to_string(getpid())));
    fs::create_directories(*dir_);
    std::ofstream(*dir_ / "notes.txt") << "not an image\n";
    sampleMade_ = Shell(std::string(VEMO_EXE) + " sample --size 600 -o " + Path("sample.tif")).exitCode == 0;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override { ASSERT_TRUE(sampleMade_) << "vemo sample failed"; }

  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }

  static Result Shell(const std::string& command) {
    const int status = std::system((command + " >" + Path("output.txt") + " 2>&1").c_str());
    std::ostringstream output;
    output << std::ifstream(Path("output.txt")).rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output.str()};
  }

  static fs::path* dir_;
  static bool sampleMade_;
};

fs::path* ViewerSnapshot::dir_ = nullptr;
bool ViewerSnapshot::sampleMade_ = false;

// A BMP file's pixels as B, G, R rows; null unless it is a 24-bit BMP.
using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
Surface Load24BitBmp(const std::string& path) {
  Surface s(SDL_LoadBMP(path.c_str()), &SDL_FreeSurface);
  if (!s || s->format->format != SDL_PIXELFORMAT_BGR24) return Surface(nullptr, &SDL_FreeSurface);
  return s;
}

// Each case names the view on the command line and, worked out by hand, the rectangle the frame
// shows and where GetBitmap's picture of it lands in the frame.
TEST_F(ViewerSnapshot, FrameIsGetBitmapOfTheVisibleRectangle) {
  const struct {
    const char* options;
    int width, height;
    int x, y, rectWidth, rectHeight, level, offsetX, offsetY;
  } cases[] = {
      // Fitted: 600 pixels fit 240 at level -2 (150); the frame starts 85 and 45 pixels
      // before the image, 340 and 180 at full size.
      {"--size 320x240", 320, 240, -340, -180, 1280, 960, -2, 0, 0},
      {"--size 320x240 --center 300,300 --level -1", 320, 240, -20, 60, 640, 480, -1, 0, 0},
      {"--size 64x48 --center 590,10 --level 0", 64, 48, 558, -14, 64, 48, 0, 0, 0},
      // 4 times: the frame starts at window pixel 1150 of the enlarged image, two pixels into
      // image pixel 287 (1148); and at 761, one into image pixel 190.
      {"--size 101x77 --center 300.3,200 --level 3", 101, 77, 287, 190, 26, 20, 3, -2, -1},
  };
  const vemo_host::ComSession com;
  vemo_host::Reader reader;
  ASSERT_TRUE(reader.Load(Path("sample.tif")));
  for (const auto& c : cases) {
    const Result r = Shell(std::string(VEMO_VIEW_EXE) + " " + Path("sample.tif") + " " + c.options + " --snapshot " +
                           Path("frame.bmp"));
    ASSERT_EQ(r.exitCode, 0) << c.options << ": " << r.output;
    const Surface frame = Load24BitBmp(Path("frame.bmp"));
    ASSERT_TRUE(frame) << c.options << ": not a 24-bit BMP";
    ASSERT_EQ(frame->w, c.width) << c.options;
    ASSERT_EQ(frame->h, c.height) << c.options;

    const vemo_host::Bitmap direct(GetBitmap(reader.handle(), c.x, c.y, c.rectWidth, c.rectHeight, c.level));
    ASSERT_TRUE(direct.valid()) << c.options;
    int differing = 0;
    bool someImage = false;
    for (int row = 0; row < c.height; ++row) {
      const uint8_t* want = direct.Row(row - c.offsetY) - c.offsetX * 3;
      for (int b = 0; b < c.width * 3; ++b) {
        differing += static_cast<const uint8_t*>(frame->pixels)[row * frame->pitch + b] != want[b];
        someImage = someImage || want[b] != 0;
      }
    }
    EXPECT_EQ(differing, 0) << c.options;
    EXPECT_TRUE(someImage) << c.options << ": the frame shows no part of the image";
  }
}

// A PNG file's pixels as B, G, R rows, tightly packed; empty unless it is a PNG.
std::vector<uint8_t> LoadPngAsBgr(const std::string& path, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_BGR;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return pixels;
}

// The extension picks the format, in any case; both hold the same frame.
TEST_F(ViewerSnapshot, WritesPngOrBmpByTheExtension) {
  const std::string view = " --size 101x77 --center 300.3,200 --level -1 --snapshot ";
  for (const char* name : {"frame.png", "frame.PNG"}) {
    const Result bmp = Shell(std::string(VEMO_VIEW_EXE) + " " + Path("sample.tif") + view + Path("frame.bmp"));
    const Result png = Shell(std::string(VEMO_VIEW_EXE) + " " + Path("sample.tif") + view + Path(name));
    ASSERT_EQ(bmp.exitCode, 0) << bmp.output;
    ASSERT_EQ(png.exitCode, 0) << png.output;
    char magic[8] = {};
    std::ifstream(Path(name), std::ios::binary).read(magic, sizeof magic);
    EXPECT_EQ(std::string(magic, sizeof magic), std::string("\x89PNG\r\n\x1a\n", 8)) << name;

    int width = 0, height = 0;
    const std::vector<uint8_t> fromPng = LoadPngAsBgr(Path(name), &width, &height);
    ASSERT_FALSE(fromPng.empty()) << name << ": not a PNG libpng reads";
    const Surface fromBmp = Load24BitBmp(Path("frame.bmp"));
    ASSERT_TRUE(fromBmp);
    ASSERT_EQ(width, 101);
    ASSERT_EQ(height, 77);
    int differing = 0;
    for (int row = 0; row < height; ++row) {
      differing += std::memcmp(fromPng.data() + row * width * 3,
                               static_cast<const uint8_t*>(fromBmp->pixels) + row * fromBmp->pitch, width * 3) != 0;
    }
    EXPECT_EQ(differing, 0) << name << ": rows that differ from the BMP";
  }
}

// With no display (and a time limit, should a window open on a driver that draws nowhere).
constexpr char kNoDisplay[] = "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";

// A failure comes before any window is asked for, with or without --snapshot.
TEST_F(ViewerSnapshot, FailuresSayWhyAndWriteNothing) {
  const struct {
    std::string args;
    int exitCode;
    std::string message;
  } cases[] = {
      {"", 2, "no FILE given"},
      {Path("sample.tif") + " --zoom 2", 2, "unknown option --zoom"},
      {Path("sample.tif") + " " + Path("notes.txt"), 2, "takes one FILE"},
      {Path("sample.tif") + " --size 0x10", 2, "bad --size '0x10'"},
      {Path("sample.tif") + " --size 640", 2, "bad --size '640'"},
      {Path("sample.tif") + " --center 1", 2, "bad --center '1'"},
      {Path("sample.tif") + " --level 1.5", 2, "bad --level '1.5'"},
      {Path("sample.tif") + " --level 12", 2, "bad --level '12'"},
      {Path("sample.tif") + " --snapshot", 2, "needs a value"},
      {Path("sample.tif") + " --snapshot " + Path("failed.jpg"), 2, "expected a file name ending in .png or .bmp"},
      {Path("missing.tif"), 1, "missing.tif: no such file"},
      {dir_->string(), 1, "not a regular file"},
      {Path("notes.txt"), 1, "cannot open " + Path("notes.txt") + ": not an image in a raster format"},
  };
  for (const auto& c : cases) {
    for (const std::string& snapshot : {std::string(), "--snapshot " + Path("failed.bmp") + " "}) {
      const Result r = Shell(kNoDisplay + std::string(VEMO_VIEW_EXE) + " " + snapshot + c.args);
      EXPECT_EQ(r.exitCode, c.exitCode) << snapshot << c.args;
      EXPECT_NE(r.output.find(c.message), std::string::npos) << snapshot << c.args << ": " << r.output;
      EXPECT_FALSE(fs::exists(Path("failed.bmp"))) << snapshot << c.args;
    }
  }
}

TEST_F(ViewerSnapshot, WindowWithoutADisplaySaysSo) {
  const Result r = Shell(kNoDisplay + std::string(VEMO_VIEW_EXE) + " " + Path("sample.tif"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("no display to open a window on"), std::string::npos) << r.output;
}

// The library and the platform layer alone in a folder, without the component's registration
// beside them.
TEST_F(ViewerSnapshot, WithoutTheComponentSaysSo) {
  const fs::path bare = *dir_ / "bare";
  fs::create_directories(bare);
  for (const char* library : {VEMO_LIBRARY, VEMO_PLATFORM_LIBRARY}) {
    fs::copy_file(library, bare / fs::path(library).filename(), fs::copy_options::overwrite_existing);
  }
  const Result r = Shell("env LD_LIBRARY_PATH=" + bare.string() + " " + VEMO_VIEW_EXE + " " + Path("sample.tif") +
                       " --snapshot " + Path("failed.bmp"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("the decoding component is not registered"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(Path("failed.bmp")));
}

}  // namespace
