// The `vemo` program from the outside: exit codes, messages, and the files it writes.
#include "json_reader.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <lcms2.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Result {
  int exitCode;  // -1 when the program died of a signal
  std::string output;  // stdout and stderr together
};

// What a shell command writes to stdout, and how it ended.
Result Run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-2, "popen failed"};
  Result result{0, {}};
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.output.append(chunk.data(), n);
  const int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// `environment` is put before the command: "NAME=value ...".
Result Vemo(const std::string& args, const std::string& environment = "") {
  return Run(environment + " " + std::string(VEMO_EXE) + " " + args + " 2>&1");
}

// The program's stdout alone, its stderr kept apart.
struct Split {
  int exitCode;
  std::string out;
  std::string err;
};

Split VemoSplit(const std::string& args, const fs::path& errFile) {
  const Result r = Run(std::string(VEMO_EXE) + " " + args + " 2>" + errFile.string());
  std::ifstream in(errFile, std::ios::binary);
  return {r.exitCode, r.output, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // top row first
};

Picture ReadPng(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0) {
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
  }
  png_image_free(&image);
  return picture;
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

Picture ReadTiff(const fs::path& path) {
  Picture picture;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return picture;
  uint32_t w = 0, h = 0;
  uint16_t samples = 0, bits = 0, photometric = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  if (samples == 3 && bits == 8 && photometric == PHOTOMETRIC_RGB) {
    picture.rgb.resize(static_cast<size_t>(w) * h * 3);
    bool ok = true;
    for (uint32_t r = 0; r < h && ok; ++r) ok = TIFFReadScanline(tiff, picture.rgb.data() + r * w * 3, r, 0) == 1;
    if (ok) picture.width = static_cast<int>(w), picture.height = static_cast<int>(h);
  }
  TIFFClose(tiff);
  return picture;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Picture ReadJpeg(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  Picture picture;
  tjhandle decompressor = tjInitDecompress();
  int w = 0, h = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(decompressor, bytes.data(), bytes.size(), &w, &h, &subsampling, &colourspace) == 0) {
    picture.rgb.resize(static_cast<size_t>(w) * h * 3);
    if (tjDecompress2(decompressor, bytes.data(), bytes.size(), picture.rgb.data(), w, 0, h, TJPF_RGB, 0) == 0) {
      picture.width = w;
      picture.height = h;
    }
  }
  tjDestroy(decompressor);
  return picture;
}

// A 24-bit bottom-up BMP, converted to top-down RGB.
Picture ReadBmp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Picture picture;
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Le(b, 2, 4) != b.size() || Le(b, 28, 2) != 24) return picture;
  const int w = static_cast<int>(Le(b, 18, 4)), h = static_cast<int>(Le(b, 22, 4));
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  if (h <= 0 || Le(b, 10, 4) + stride * h != b.size()) return picture;
  picture.width = w;
  picture.height = h;
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = b.data() + Le(b, 10, 4) + (h - 1 - r) * stride;
    for (int x = 0; x < w; ++x) picture.rgb.insert(picture.rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  }
  return picture;
}

// 64 x 48 pixels in one paletted band (4 colours used), in strips, on UTM zone 33N at 10 m with nodata 0: the
// facts that the sample does not have.
void WriteGeoTiff(const std::string& path) {
  GDALAllRegister();
  const char* const options[] = {"COMPRESS=DEFLATE", nullptr};
  GDALDatasetH d = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 64, 48, 1, GDT_Byte,
                              const_cast<char**>(options));
  ASSERT_NE(d, nullptr);
  double transform[6] = {500000, 10, 0, 4600000, 0, -10};
  GDALSetGeoTransform(d, transform);
  OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
  OSRImportFromEPSG(srs, 32633);
  GDALSetSpatialRef(d, srs);
  OSRDestroySpatialReference(srs);
  GDALRasterBandH band = GDALGetRasterBand(d, 1);
  GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
  for (short i = 0; i < 4; ++i) {
    const GDALColorEntry entry{static_cast<short>(i * 80), static_cast<short>(255 - i * 80), 40, 255};
    GDALSetColorEntry(table, i, &entry);
  }
  GDALSetRasterColorTable(band, table);
  GDALDestroyColorTable(table);
  GDALSetRasterNoDataValue(band, 0);
  std::vector<uint8_t> pixels(64 * 48);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4);
  ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 64, 48, pixels.data(), 64, 48, GDT_Byte, 0, 0), CE_None);
  GDALClose(d);
}

class VemoCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("vemo_cli_test_" + std::to_string(getpid())));
    fs::create_directories(*dir_);
    sampleResult_ = new Result(Vemo("sample --size 600 -o " + Path("sample.tif")));
    std::ofstream(*dir_ / "notes.txt") << "not an image\n";
    WriteGeoTiff(Path("geo.tif"));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    delete sampleResult_;
  }
  static std::string Path(const std::string& name) { return (*dir_ / name).string(); }
  // Files in the folder other than the fixture's own: what a command left behind.
  static std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(*dir_)) {
      const std::string name = e.path().filename().string();
      if (name != "sample.tif" && name != "notes.txt" && name != "geo.tif") names.push_back(name);
    }
    return names;
  }
  void TearDown() override {
    for (const std::string& name : Leftovers()) fs::remove(*dir_ / name);
  }

  static fs::path* dir_;
  static Result* sampleResult_;
};

fs::path* VemoCli::dir_ = nullptr;
Result* VemoCli::sampleResult_ = nullptr;

TEST_F(VemoCli, HelpForEveryCommand) {
  for (const char* args : {"--help", "info --help", "render --help", "sample --help", "pyramid --help"}) {
    const Result r = Vemo(args);
    EXPECT_EQ(r.exitCode, 0) << args;
    EXPECT_NE(r.output.find("usage: vemo"), std::string::npos) << args << ": " << r.output;
  }
}

// Bad usage exits with 2, a failure while working with 1; neither leaves a file behind.
TEST_F(VemoCli, ErrorsSayWhyWithTheirExitCode) {
  const std::string s = Path("sample.tif");
  const std::string out = " -o " + Path("out.png");
  const struct {
    std::string args;
    int exitCode;
    std::string message;
  } cases[] = {
      {"", 2, "no command given"},
      {"frob", 2, "unknown command 'frob'"},
      {"render " + s + out + " --bogus", 2, "unknown option --bogus for 'render'"},
      {"info " + s + " --rect 1,2,3,4", 2, "unknown option --rect for 'info'"},
      {"render " + s + out + " --rect 1,2,x,4", 2, "bad --rect W 'x'"},
      {"render " + s + out + " --rect 1,2,3", 2, "expected X,Y,W,H"},
      {"render " + s + out + " --rect 1,2,0,4", 2, "bad --rect W '0'"},
      {"render " + s + out + " --level 1.5", 2, "bad --level '1.5'"},
      {"render " + s + out + " --level 99999999999", 2, "bad --level '99999999999'"},
      {"sample --size -5", 2, "bad --size '-5'"},
      {"serve " + s + " --cache-mb -1", 2, "bad --cache-mb '-1'"},
      {"render " + s + " -o " + Path("out.gif"), 2, "use a .png, .jpg, .tif or .bmp name, or -"},
      {"render " + s + out + " --width 10 --level 0", 2, "give one of them"},
      {"render " + s + out + " --size 10 --width 5", 2, "expected WxH"},
      {"render " + s + out + " --size 10x0", 2, "bad --size H '0'"},
      {"render " + s + out + " --quality 50", 2, "--quality is for JPEG output only"},
      {"render " + s + " -o " + Path("out.jpg") + " --quality 101", 2, "bad --quality '101'"},
      {"render " + s + " -o", 2, "needs a value"},
      {"render " + s, 2, "needs -o"},
      {"info " + Path("missing.tif"), 1, "no such file"},
      {"render " + Path("missing.tif") + out, 1, "no such file"},
      {"render " + Path("notes.txt") + out, 1, "cannot open " + Path("notes.txt") + ": not an image in a raster format"},
      {"info " + Path("notes.txt"), 1, "cannot open " + Path("notes.txt") + ": not an image in a raster format"},
      {"render " + s + " -o " + Path("no/such/folder/out.png"), 1, "no folder"},
      {"render " + s + out + " --level -20", 1, "smaller than one pixel"},
  };
  for (const auto& c : cases) {
    const Result r = Vemo(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.args << ": " << r.output;
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(VemoCli, SampleIsAPyramidThatInfoDescribes) {
  ASSERT_EQ(sampleResult_->exitCode, 0) << sampleResult_->output;
  const Result r = Vemo("info " + Path("sample.tif"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("size:           600 x 600 pixels"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("bands:          3"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("colour model:   RGB"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("pyramid levels: 3"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("formats tried:\n  jp2: declined: not a JPEG 2000 file\n  tiff: opened\n"), std::string::npos)
      << r.output;
}

// A striped copy without overviews gets them back, down to 256 pixels, and renders as before;
// a file that is not an image leaves nothing behind.
TEST_F(VemoCli, PyramidWritesTheOverviewsAFileLacks) {
  const std::string striped = Path("striped.tif"), pyramid = Path("striped.pyramid.tif");
  ASSERT_EQ(std::system(("gdal_translate -q " + Path("sample.tif") + " " + striped).c_str()), 0);
  ASSERT_NE(Vemo("info " + striped).output.find("pyramid levels: 1"), std::string::npos);
  const Result made = Vemo("pyramid " + striped);
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const Result info = Vemo("info " + pyramid);
  EXPECT_NE(info.output.find("pyramid levels: 3\n  0: 600 x 600\n  1: 300 x 300\n  2: 150 x 150"), std::string::npos)
      << info.output;
  EXPECT_NE(info.output.find("tiff: opened"), std::string::npos) << info.output;
  const Result render = Vemo("render " + pyramid + " -o " + Path("out.png"));
  EXPECT_EQ(render.exitCode, 0) << render.output;
  EXPECT_EQ(ReadPng(Path("out.png")).width, 600);
  const Result bad = Vemo("pyramid " + Path("notes.txt") + " -o " + Path("bad.tif"));
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.output.find("cannot open"), std::string::npos) << bad.output;
  EXPECT_FALSE(fs::exists(Path("bad.tif")));
}

// A 100 x 100 16-bit grey PNG whose pixel i holds 300 + i / 25: the 2nd percentile (rank 200
// of 10000) is 308, the 98th (rank 9799) 691.
TEST_F(VemoCli, InfoShowsTheDisplayRange) {
  std::vector<uint16_t> pixels(10000);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(300 + i / 25);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = 100;
  image.format = PNG_FORMAT_LINEAR_Y;
  ASSERT_NE(png_image_write_to_file(&image, Path("deep.png").c_str(), 0, pixels.data(), 0, nullptr), 0);
  const Result deep = Vemo("info " + Path("deep.png"));
  ASSERT_EQ(deep.exitCode, 0) << deep.output;
  EXPECT_NE(deep.output.find("display range:  308 to 691: 2nd to 98th percentile of 10000 valid samples\n"),
            std::string::npos)
      << deep.output;
  const Result json = Vemo("info --json " + Path("deep.png"));
  const auto parsed = vemo_test::ParseJson(json.output);
  ASSERT_TRUE(parsed) << json.output;
  EXPECT_EQ((*parsed)["component"]["display_range"].String(), "308 to 691: 2nd to 98th percentile of 10000 valid samples");
  const Result eightBit = Vemo("info " + Path("sample.tif"));
  EXPECT_NE(eightBit.output.find("display range:  8-bit samples, shown as they are\n"), std::string::npos)
      << eightBit.output;
}

// VEMO_TRACE=1 says on stderr which format took the file and why the others declined; without
// it nothing is traced.
TEST_F(VemoCli, TraceTellsWhichFormatTookTheFile) {
  const std::string render = "render " + Path("sample.tif") + " -o " + Path("out.png");
  const Result quiet = Vemo(render);
  ASSERT_EQ(quiet.exitCode, 0) << quiet.output;
  EXPECT_EQ(quiet.output.find("vemo: tiff:"), std::string::npos) << quiet.output;
  const Result traced = Vemo(render, "VEMO_TRACE=1");
  ASSERT_EQ(traced.exitCode, 0) << traced.output;
  EXPECT_NE(traced.output.find("vemo: jp2: declined: not a JPEG 2000 file\nvemo: tiff: opened\n"), std::string::npos)
      << traced.output;
}

// A view of a file cut short is drawn, with a warning that names what did not decode; VEMO_TRACE=1
// traces it too.
TEST_F(VemoCli, RenderWarnsOfPartsThatDidNotDecode) {
  std::ifstream in(Path("sample.tif"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(Path("cut.tif"), std::ios::binary) << bytes.substr(0, bytes.size() * 6 / 10);
  const std::string render = "render " + Path("cut.tif") + " --level 1 -o " + Path("cut.png");
  const Result r = Vemo(render);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("vemo: warning: " + Path("cut.tif") + ": "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" of the view did not decode and show the background: TIFF tile "), std::string::npos)
      << r.output;
  EXPECT_EQ(ReadPng(Path("cut.png")).width, 600);
  const Result traced = Vemo(render, "VEMO_TRACE=1");
  EXPECT_NE(traced.output.find("vemo: decode: "), std::string::npos) << traced.output;
  // A whole file gives no warning.
  const Result whole = Vemo("render " + Path("sample.tif") + " -o " + Path("whole.png"));
  EXPECT_EQ(whole.output.find("warning"), std::string::npos) << whole.output;
}

TEST_F(VemoCli, RendersFitTheRequestedSize) {
  const std::string s = Path("sample.tif");
  const struct {
    std::string options;
    int width, height;
  } cases[] = {
      {"", 600, 600},                               // the whole image fits at level 0
      {"--rect 0,0,4096,2048", 1024, 512},          // fitted: level -2
      {"--rect 10,20,301,157 --level -1", 150, 78},  // floor of the scaled size
      {"--rect 10,20,30,40 --level 3", 120, 160},    // level 3 enlarges 4 times
  };
  for (const auto& c : cases) {
    const Result r = Vemo("render " + s + " -o " + Path("out.png") + " " + c.options);
    ASSERT_EQ(r.exitCode, 0) << c.options << ": " << r.output;
    const Picture png = ReadPng(Path("out.png"));
    EXPECT_EQ(png.width, c.width) << c.options;
    EXPECT_EQ(png.height, c.height) << c.options;
  }
}

// Each format by its extension: its magic bytes, its size, and the same pixels as the PNG
// (JPEG within its loss).
TEST_F(VemoCli, EveryFormatHoldsTheSamePixels) {
  const std::string view = Path("sample.tif") + " --rect 10,20,301,157 --level -1 -o ";
  ASSERT_EQ(Vemo("render " + view + Path("v.png")).exitCode, 0);
  const Picture png = ReadPng(Path("v.png"));
  ASSERT_EQ(png.width, 150);
  ASSERT_EQ(png.height, 78);
  // The sample's picture is not flat: a mix-up of rows or bands would not go unseen.
  EXPECT_NE(std::vector<uint8_t>(png.rgb.begin(), png.rgb.begin() + 450),
            std::vector<uint8_t>(png.rgb.end() - 450, png.rgb.end()));
  const struct {
    const char* name;
    std::vector<uint8_t> magic;
    Picture (*read)(const fs::path&);
    int tolerance;  // the largest mean difference per sample
  } cases[] = {
      {"v.PNG", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ReadPng, 0},
      {"v.BMP", {'B', 'M'}, ReadBmp, 0},
      {"v.tif", {'I', 'I', 42, 0}, ReadTiff, 0},
      {"v.tiff", {'I', 'I', 42, 0}, ReadTiff, 0},
      {"v.jpg", {0xFF, 0xD8, 0xFF}, ReadJpeg, 6},
      {"v.JPEG", {0xFF, 0xD8, 0xFF}, ReadJpeg, 6},
  };
  for (const auto& c : cases) {
    const Result r = Vemo("render " + view + Path(c.name));
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.output;
    const std::vector<uint8_t> bytes = ReadFile(Path(c.name));
    ASSERT_GE(bytes.size(), c.magic.size()) << c.name;
    EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin())) << c.name;
    const Picture picture = c.read(Path(c.name));
    ASSERT_EQ(picture.width, png.width) << c.name;
    ASSERT_EQ(picture.height, png.height) << c.name;
    double difference = 0;
    for (size_t i = 0; i < png.rgb.size(); ++i) difference += std::abs(picture.rgb[i] - png.rgb[i]);
    EXPECT_LE(difference / static_cast<double>(png.rgb.size()), c.tolerance) << c.name;
  }
  // A lower quality makes a smaller file of the same size.
  ASSERT_EQ(Vemo("render " + view + Path("low.jpg") + " --quality 10").exitCode, 0);
  EXPECT_LT(ReadFile(Path("low.jpg")).size(), ReadFile(Path("v.jpg")).size());
  EXPECT_EQ(ReadJpeg(Path("low.jpg")).width, png.width);
}

// --width and --size give exactly that size, from the level at or above it, reduced only when
// the level is not already that size; --json says so.
TEST_F(VemoCli, WidthAndSizeGiveThatSize) {
  const struct {
    std::string options;
    int width, height, level;
    bool reduced;
  } cases[] = {
      {"--width 333", 333, 333, 0, true},                         // 300 (level -1) is too small
      {"--width 150", 150, 150, -2, false},                       // exactly level -2
      {"--size 100x40", 100, 40, -2, true},                       // the height needs 1/4 (150 >= 40)
      {"--rect 0,0,600,300 --width 1000", 1000, 500, 2, true},    // enlarged 2x, then reduced
      {"--rect 100,100,7,3 --size 7x3", 7, 3, 0, false},
  };
  for (const auto& c : cases) {
    const Result r = Vemo("render " + Path("sample.tif") + " -o " + Path("w.png") + " --json " + c.options);
    ASSERT_EQ(r.exitCode, 0) << c.options << ": " << r.output;
    const Picture png = ReadPng(Path("w.png"));
    EXPECT_EQ(png.width, c.width) << c.options;
    EXPECT_EQ(png.height, c.height) << c.options;
    const auto json = vemo_test::ParseJson(r.output);
    ASSERT_TRUE(json) << r.output;
    EXPECT_EQ((*json)["width"].Number(), c.width) << c.options;
    EXPECT_EQ((*json)["height"].Number(), c.height) << c.options;
    EXPECT_EQ((*json)["level"].Number(), c.level) << c.options;
    EXPECT_EQ((*json)["reduced"].Bool(), c.reduced) << c.options;
  }
}

TEST_F(VemoCli, RenderJsonSaysWhatWasRendered) {
  const Result r =
      Vemo("render " + Path("sample.tif") + " -o " + Path("j.jpg") + " --rect 10,20,301,157 --level -1 --json");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto json = vemo_test::ParseJson(r.output);
  ASSERT_TRUE(json) << r.output;
  const vemo_test::JsonValue& j = *json;
  EXPECT_EQ(j["file"].String(), Path("sample.tif"));
  EXPECT_EQ(j["output"].String(), Path("j.jpg"));
  EXPECT_EQ(j["rect"]["x"].Number(), 10);
  EXPECT_EQ(j["rect"]["y"].Number(), 20);
  EXPECT_EQ(j["rect"]["width"].Number(), 301);
  EXPECT_EQ(j["rect"]["height"].Number(), 157);
  EXPECT_EQ(j["level"].Number(), -1);
  EXPECT_EQ(j["magnification"].Number(), 0.5);
  EXPECT_EQ(j["level_size"]["width"].Number(), 150);
  EXPECT_EQ(j["level_size"]["height"].Number(), 78);
  EXPECT_EQ(j["width"].Number(), 150);
  EXPECT_EQ(j["height"].Number(), 78);
  EXPECT_EQ(j["format"].String(), "jpeg");
  EXPECT_EQ(j["quality"].Number(), 90);
  EXPECT_GE(j["milliseconds"].Number(), 0);
}

// -o - puts the PNG alone on stdout; the report, and --json, go to stderr.
TEST_F(VemoCli, DashWritesPngToStdout) {
  const Split r = VemoSplit("render " + Path("sample.tif") + " -o - --size 64x32 --json", Path("stderr.txt"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ofstream(Path("stdout.png"), std::ios::binary) << r.out;
  const Picture png = ReadPng(Path("stdout.png"));
  EXPECT_EQ(png.width, 64);
  EXPECT_EQ(png.height, 32);
  const auto json = vemo_test::ParseJson(r.err);
  ASSERT_TRUE(json) << r.err;
  EXPECT_EQ((*json)["output"].String(), "-");
  EXPECT_EQ((*json)["format"].String(), "png");
}

// A view is rendered in bands of rows; a view that is one band (fewer than 64 rows) across a
// band's edge holds the same pixels as those rows of the banded whole, at exact, reduced and
// enlarged levels.
TEST_F(VemoCli, BandsJoinIntoOneView) {
  const struct {
    int level;
    std::string rect;  // output rows 40 up to past row 64
    int firstRow;
  } cases[] = {{0, "0,40,600,60", 40}, {-1, "0,80,600,120", 40}, {-3, "0,320,600,240", 40}, {2, "0,20,600,30", 40}};
  for (const auto& c : cases) {
    const std::string level = " --level " + std::to_string(c.level);
    ASSERT_EQ(Vemo("render " + Path("sample.tif") + " -o " + Path("whole.png") + level).exitCode, 0);
    ASSERT_EQ(Vemo("render " + Path("sample.tif") + " -o " + Path("part.png") + level + " --rect " + c.rect).exitCode,
              0);
    const Picture whole = ReadPng(Path("whole.png")), part = ReadPng(Path("part.png"));
    ASSERT_EQ(part.width, whole.width) << c.level;
    ASSERT_GT(c.firstRow + part.height, 64) << c.level;
    const auto first = whole.rgb.begin() + static_cast<long>(c.firstRow) * whole.width * 3;
    EXPECT_TRUE(std::equal(part.rgb.begin(), part.rgb.end(), first)) << "level " << c.level;
  }
}

TEST_F(VemoCli, InfoJsonFollowsItsSchema) {
  const Result r = Vemo("info --json " + Path("sample.tif"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto json = vemo_test::ParseJson(r.output);
  ASSERT_TRUE(json) << r.output;
  const vemo_test::JsonValue& j = *json;
  EXPECT_EQ(j["file"].String(), Path("sample.tif"));
  const vemo_test::JsonValue& component = j["component"];
  EXPECT_EQ(component["backend"].String(), "tiff");
  EXPECT_EQ(component["size"]["width"].Number(), 600);
  EXPECT_EQ(component["size"]["height"].Number(), 600);
  EXPECT_EQ(component["bands"].Number(), 3);
  EXPECT_EQ(component["bits_per_sample"].Number(), 8);
  EXPECT_EQ(component["colour_model"]["code"].Number(), 0);
  EXPECT_EQ(component["colour_model"]["name"].String(), "RGB");
  EXPECT_TRUE(component["magnification"]["min"].IsNumber());
  EXPECT_TRUE(component["flags"]["value"].IsNumber());
  EXPECT_TRUE(component["flags"]["names"].IsArray());
  const vemo_test::JsonArray& tried = component["formats_tried"].Array();
  ASSERT_EQ(tried.size(), 2u);
  EXPECT_EQ(tried[0]["format"].String(), "jp2");
  EXPECT_EQ(tried[0]["result"].String(), "declined");
  EXPECT_EQ(tried[0]["reason"].String(), "not a JPEG 2000 file");
  EXPECT_EQ(tried[1]["format"].String(), "tiff");
  EXPECT_EQ(tried[1]["result"].String(), "opened");
  EXPECT_TRUE(tried[1]["reason"].IsNull());
  const vemo_test::JsonValue& gdal = j["gdal"];
  EXPECT_EQ(gdal["driver"].String(), "GTiff");
  EXPECT_EQ(gdal["driver_long_name"].String(), "GeoTIFF");
  EXPECT_EQ(gdal["size"]["width"].Number(), 600);
  EXPECT_TRUE(gdal["crs"].IsNull());
  EXPECT_TRUE(gdal["geotransform"].IsNull());
  EXPECT_TRUE(gdal["pixel_size"].IsNull());
  EXPECT_NE(gdal["compression"].String().find("JPEG"), std::string::npos);
  EXPECT_EQ(gdal["interleave"].String(), "PIXEL");
  EXPECT_EQ(gdal["layout"]["kind"].String(), "tiles");
  EXPECT_EQ(gdal["layout"]["block"]["width"].Number(), 256);
  EXPECT_EQ(gdal["layout"]["block"]["height"].Number(), 256);
  ASSERT_EQ(gdal["bands"].Array().size(), 3u);
  const char* const interps[] = {"Red", "Green", "Blue"};
  for (int b = 0; b < 3; ++b) {
    const vemo_test::JsonValue& band = gdal["bands"].Array()[static_cast<size_t>(b)];
    EXPECT_EQ(band["band"].Number(), b + 1);
    EXPECT_EQ(band["type"].String(), "Byte");
    EXPECT_EQ(band["colour_interp"].String(), interps[b]);
    EXPECT_TRUE(band["nodata"].IsNull());
    EXPECT_EQ(band["colour_table_entries"].Number(), 0);
  }
  EXPECT_FALSE(gdal["icc_profile"].Bool());
  const vemo_test::JsonArray& levels = j["levels"].Array();
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[2]["width"].Number(), 150);
  EXPECT_EQ(levels[2]["height"].Number(), 150);
  EXPECT_TRUE(component["display_range"].IsNull());
  EXPECT_TRUE(j["subdatasets"].Array().empty());
}

// The georeferenced, paletted fixture: what gdalinfo would show, in text and in JSON.
TEST_F(VemoCli, InfoShowsGeoreferencingAndPalette) {
  const Result text = Vemo("info " + Path("geo.tif"));
  ASSERT_EQ(text.exitCode, 0) << text.output;
  for (const char* line : {"driver:         GTiff/GeoTIFF; component backend: gdal\n",
                           "CRS:            EPSG:32633 (WGS 84 / UTM zone 33N)\n",
                           "origin:         (500000, 4600000)\n", "pixel size:     (10, -10)\n",
                           "compression:    DEFLATE\n", "layout:         strips of ", "type:           Byte\n",
                           "colour interp:  Palette\n", "nodata:         0\n", "colour table:   256 entries\n",
                           "ICC profile:    none\n"}) {
    EXPECT_NE(text.output.find(line), std::string::npos) << line << " in\n" << text.output;
  }
  // gdalinfo's order: driver, size, CRS, geotransform, structure, bands.
  EXPECT_LT(text.output.find("driver:"), text.output.find("size:"));
  EXPECT_LT(text.output.find("CRS:"), text.output.find("origin:"));
  EXPECT_LT(text.output.find("pixel size:"), text.output.find("compression:"));
  EXPECT_LT(text.output.find("layout:"), text.output.find("colour table:"));

  const Result r = Vemo("info " + Path("geo.tif") + " --json");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto json = vemo_test::ParseJson(r.output);
  ASSERT_TRUE(json) << r.output;
  const vemo_test::JsonValue& gdal = (*json)["gdal"];
  EXPECT_EQ(gdal["crs"]["authority"].String(), "EPSG:32633");
  EXPECT_EQ(gdal["crs"]["name"].String(), "WGS 84 / UTM zone 33N");
  EXPECT_EQ(gdal["crs"]["wkt"].String().rfind("PROJCRS[\"WGS 84 / UTM zone 33N\"", 0), 0u);
  const double transform[] = {500000, 10, 0, 4600000, 0, -10};
  ASSERT_EQ(gdal["geotransform"].Array().size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(gdal["geotransform"].Array()[i].Number(), transform[i]) << i;
  EXPECT_EQ(gdal["pixel_size"].Array()[0].Number(), 10);
  EXPECT_EQ(gdal["pixel_size"].Array()[1].Number(), -10);
  EXPECT_EQ(gdal["layout"]["kind"].String(), "strips");
  EXPECT_EQ(gdal["layout"]["block"]["width"].Number(), 64);
  const vemo_test::JsonValue& band = gdal["bands"].Array().at(0);
  EXPECT_EQ(band["colour_interp"].String(), "Palette");
  EXPECT_EQ(band["nodata"].Number(), 0);
  EXPECT_EQ(band["colour_table_entries"].Number(), 256);  // GeoTIFF keeps the whole 8-bit table
  EXPECT_EQ((*json)["component"]["backend"].String(), "gdal");
}

// An ICC profile in memory that changes colours visibly when applied: linear-light sRGB
// primaries with a D50 white, made with lcms2.
std::vector<uint8_t> LinearRgbProfile() {
  const cmsCIExyY white{0.3457, 0.3585, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  cmsUInt32Number size = 0;
  std::vector<uint8_t> bytes;
  if (profile != nullptr && cmsSaveProfileToMem(profile, nullptr, &size)) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  if (profile != nullptr) cmsCloseProfile(profile);
  return bytes;
}

// A 64 x 48 RGB gradient through `driver`, with `profile` embedded when it is not empty.
void WriteRgb(const std::string& path, const char* driver, const std::vector<uint8_t>& profile) {
  GDALAllRegister();
  GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", 64, 48, 3, GDT_Byte, nullptr);
  ASSERT_NE(mem, nullptr);
  std::vector<uint8_t> rgb(64 * 48 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i / 3 % 64) * 4 * (i % 3 != 1) + (i / 192) * 5);
  ASSERT_EQ(GDALDatasetRasterIO(mem, GF_Write, 0, 0, 64, 48, rgb.data(), 64, 48, GDT_Byte, 3, nullptr, 3, 192, 1),
            CE_None);
  char** options = nullptr;
  if (!profile.empty()) {
    char* base64 = CPLBase64Encode(static_cast<int>(profile.size()), profile.data());
    options = CSLSetNameValue(options, "SOURCE_ICC_PROFILE", base64);
    CPLFree(base64);
  }
  GDALDatasetH out = GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), mem, FALSE, options, nullptr, nullptr);
  CSLDestroy(options);
  GDALClose(mem);
  ASSERT_NE(out, nullptr) << CPLGetLastErrorMsg();
  GDALClose(out);
}

// An embedded ICC profile is reported by info, in text and JSON, and only reported: views show
// the stored samples, as GDAL reads them, so a file with a profile and one without render alike.
TEST_F(VemoCli, InfoReportsAnIccProfileThatViewsDoNotApply) {
  const std::vector<uint8_t> profile = LinearRgbProfile();
  ASSERT_GT(profile.size(), 128u);
  for (const std::string extension : {"tif", "png"}) {
    SCOPED_TRACE(extension);
    const char* driver = extension == "tif" ? "GTiff" : "PNG";
    const std::string withProfile = Path("icc." + extension), plain = Path("plain." + extension);
    WriteRgb(withProfile, driver, profile);
    WriteRgb(plain, driver, {});
    const Result text = Vemo("info " + withProfile);
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("ICC profile:    present\n"), std::string::npos) << text.output;
    EXPECT_NE(Vemo("info " + plain).output.find("ICC profile:    none\n"), std::string::npos);
    const Result json = Vemo("info --json " + withProfile);
    const auto parsed = vemo_test::ParseJson(json.output);
    ASSERT_TRUE(parsed) << json.output;
    EXPECT_TRUE((*parsed)["gdal"]["icc_profile"].Bool());
    ASSERT_EQ(Vemo("render " + withProfile + " -o " + Path("icc.png")).exitCode, 0);
    ASSERT_EQ(Vemo("render " + plain + " -o " + Path("plain.png")).exitCode, 0);
    const Picture shown = ReadPng(Path("icc.png")), stored = ReadPng(Path("plain.png"));
    ASSERT_EQ(shown.width, 64);
    EXPECT_EQ(shown.rgb, stored.rgb);
  }
}

// Ctrl-C or a kill while the sample is being written: the program dies of the signal, and the
// part-written file goes with it.
TEST_F(VemoCli, InterruptedSampleLeavesNoFile) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const std::string out = Path("big.tif");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl(VEMO_EXE, VEMO_EXE, "sample", "--size", "32768", "-o", out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits for the temporary file to appear, so the signal comes while it is being written.
    for (int i = 0; i < 2000 && Leftovers().empty(); ++i) usleep(10000);
    const bool writing = !Leftovers().empty();
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(writing) << signal;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": status " << status;
    EXPECT_TRUE(Leftovers().empty()) << signal << ": " << (Leftovers().empty() ? "" : Leftovers().front());
  }
}

// A minimal 4 x 4 grey TIFF whose one strip has compression `compression`, written by hand so
// that the code can be one no codec has.
std::vector<uint8_t> TinyTiff(uint16_t compression) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint16_t tags[][2] = {{256, 4}, {257, 4}, {258, 8}, {259, compression}, {262, 1}, {273, 0}, {278, 4}, {279, 16}};
  const uint32_t data = 8 + 2 + 8 * 12 + 4;
  put(8, 2);
  for (const auto& t : tags) {
    put(t[0], 2);
    put(3, 2);  // SHORT
    put(1, 4);
    put(t[0] == 273 ? data : t[1], 4);
  }
  put(0, 4);
  for (int i = 0; i < 16; ++i) b.push_back(static_cast<uint8_t>(i * 16));
  return b;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Every way a file fails to open is told as "cannot open F: <cause>", by info and render alike.
TEST_F(VemoCli, OpenFailuresTellTheirCause) {
  WriteFile(*dir_ / "empty.tif", {});
  WriteFile(*dir_ / "codec.tif", TinyTiff(12345));
  std::vector<uint8_t> cut = TinyTiff(1);
  cut.resize(12);
  WriteFile(*dir_ / "cut.tif", cut);
  fs::create_directories(*dir_ / "folder.tif");
  std::ofstream(*dir_ / "url.vrt") << "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><VRTRasterBand dataType=\"Byte\" "
                                      "band=\"1\"><SimpleSource><SourceFilename>http://127.0.0.1:9/a.tif</SourceFilename>"
                                      "</SimpleSource></VRTRasterBand></VRTDataset>\n";
  WriteFile(*dir_ / "locked.tif", TinyTiff(1));
  fs::permissions(*dir_ / "locked.tif", fs::perms::none);
  // Root reads any file: the locked one is tried as nobody.
  const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  const struct {
    std::string file;
    std::string reason;
    std::string runAs;
  } cases[] = {
      {Path("missing.tif"), "no such file", ""},
      {Path("folder.tif"), "a folder, not a regular file", ""},
      {Path("empty.tif"), "the file is empty", ""},
      {Path("locked.tif"), "permission denied", asUser},
      {Path("notes.txt"), "not an image in a raster format that GDAL reads", ""},
      {Path("codec.tif"), "a file that GDAL's GTiff driver recognises but cannot open: GDAL: " + Path("codec.tif") +
                              ": Cannot open TIFF file due to missing codec of code 12345", ""},
      {Path("cut.tif"), "a file that GDAL's GTiff driver recognises but cannot open: GDAL: " + Path("cut.tif") +
                            ": TIFFFetchDirectory", ""},
      {Path("url.vrt"), "its source http://127.0.0.1:9/a.tif: a URL or network file system", ""},
      {"GTIFF_DIR:2:" + Path("missing.tif"), "the file " + Path("missing.tif") + " of the subdataset: no such file", ""},
      {"/vsicurl/http://127.0.0.1:9/a.tif", "a URL or network file system: the component opens local files only", ""},
  };
  for (const auto& c : cases) {
    for (const std::string& command : {"info '" + c.file + "'", "render '" + c.file + "' -o " + Path("out.png")}) {
      const Result r = Vemo(command, c.runAs);
      EXPECT_EQ(r.exitCode, 1) << command;
      EXPECT_NE(r.output.find("vemo: cannot open " + c.file + ": " + c.reason), std::string::npos)
          << command << ": " << r.output;
    }
  }
  EXPECT_FALSE(fs::exists(*dir_ / "out.png"));
}

// info --formats lists GDAL's drivers that open and none that reach the network; info lists a
// multi-page TIFF's pages, and a page opens by its name.
TEST_F(VemoCli, InfoListsFormatsAndPages) {
  const Result formats = Vemo("info --formats");
  ASSERT_EQ(formats.exitCode, 0) << formats.output;
  EXPECT_NE(formats.output.find("  gdal: every local raster format GDAL reads\n"), std::string::npos) << formats.output;
  for (const char* driver : {"VRT ", "GTiff ", "NITF ", "MRF ", "HFA ", "WEBP ", "GIF ", "PNM ", "ERS ", "ENVI "}) {
    EXPECT_NE(formats.output.find(std::string("\n      ") + driver), std::string::npos) << driver;
  }
  for (const char* driver : {"WMS ", "WMTS ", "WCS ", "HTTP ", "EEDAI ", "MEM "}) {
    EXPECT_EQ(formats.output.find(std::string("\n      ") + driver), std::string::npos) << driver;
  }

  GDALAllRegister();
  const std::string pages = Path("pages.tif");
  for (const auto& [width, options] : {std::pair{64, ""}, std::pair{80, "APPEND_SUBDATASET=YES"}}) {
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", width, 30, 1, GDT_Byte, nullptr);
    const char* list[] = {options, nullptr};
    GDALClose(GDALCreateCopy(GDALGetDriverByName("GTiff"), pages.c_str(), mem, FALSE,
                             options[0] != '\0' ? const_cast<char**>(list) : nullptr, nullptr, nullptr));
    GDALClose(mem);
  }
  const Result info = Vemo("info " + pages);
  ASSERT_EQ(info.exitCode, 0) << info.output;
  EXPECT_NE(info.output.find("subdatasets:    2\n  GTIFF_DIR:1:" + pages + "  Page 1 (64P x 30L x 1B)\n  GTIFF_DIR:2:" +
                             pages + "  Page 2 (80P x 30L x 1B)\n"),
            std::string::npos)
      << info.output;
  const Result page = Vemo("info GTIFF_DIR:2:" + pages);
  ASSERT_EQ(page.exitCode, 0) << page.output;
  EXPECT_NE(page.output.find("size:           80 x 30 pixels"), std::string::npos) << page.output;
  const Result render = Vemo("render GTIFF_DIR:2:" + pages + " -o " + Path("out.png"));
  ASSERT_EQ(render.exitCode, 0) << render.output;
  EXPECT_EQ(ReadPng(Path("out.png")).width, 80);
  // The same pages in the JSON.
  const Result json = Vemo("info --json " + pages);
  ASSERT_EQ(json.exitCode, 0) << json.output;
  const auto parsed = vemo_test::ParseJson(json.output);
  ASSERT_TRUE(parsed) << json.output;
  const vemo_test::JsonArray& listed = (*parsed)["subdatasets"].Array();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["name"].String(), "GTIFF_DIR:2:" + pages);
  EXPECT_EQ(listed[1]["description"].String(), "Page 2 (80P x 30L x 1B)");
}

}  // namespace
