// The `vemo` program from the outside: exit codes, messages, and the files it writes.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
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

// `environment` is put before the command: "NAME=value ...".
Result Vemo(const std::string& args, const std::string& environment = "") {
  const std::string command = environment + " " + std::string(VEMO_EXE) + " " + args + " 2>&1";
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

class VemoCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("vemo_cli_test_" + std::to_string(getpid())));
    fs::create_directories(*dir_);
    sampleResult_ = new Result(Vemo("sample --size 600 -o " + Path("sample.tif")));
    std::ofstream(*dir_ / "notes.txt") << "not an image\n";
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
      if (name != "sample.tif" && name != "notes.txt") names.push_back(name);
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
  for (const char* args : {"--help", "info --help", "render --help", "sample --help"}) {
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
      {"render " + s + " -o " + Path("out.jpg"), 2, "use a .png or .bmp name"},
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

TEST_F(VemoCli, PngAndBmpHoldTheSamePixels) {
  const std::string view = Path("sample.tif") + " --rect 10,20,301,157 --level -1 -o ";
  ASSERT_EQ(Vemo("render " + view + Path("v.png")).exitCode, 0);
  ASSERT_EQ(Vemo("render " + view + Path("v.BMP")).exitCode, 0);
  const Picture png = ReadPng(Path("v.png"));
  const Picture bmp = ReadBmp(Path("v.BMP"));
  ASSERT_EQ(png.width, 150);
  ASSERT_EQ(bmp.width, 150);
  ASSERT_EQ(bmp.height, png.height);
  EXPECT_TRUE(png.rgb == bmp.rgb);
  // The sample's picture is not flat: a mix-up of rows or bands would not go unseen.
  EXPECT_NE(std::vector<uint8_t>(png.rgb.begin(), png.rgb.begin() + 450),
            std::vector<uint8_t>(png.rgb.end() - 450, png.rgb.end()));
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

}  // namespace
