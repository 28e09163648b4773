// `vemo-view`: a desktop viewer host of the library. It reaches images only through the
// library's eight exports, and draws each frame from one GetBitmap of exactly what is visible.
#include "host.h"
#include "open_image.h"
#include "options.h"
#include "snapshot.h"
#include "view_state.h"
#include "window.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

namespace {

using vemo_viewer::Options;
using vemo_viewer::ViewState;

// The fitted view, then whatever the command line fixes.
ViewState FirstView(const vemo_host::Reader& reader, const Options& o) {
  ViewState view;
  view.imageWidth = reader.width();
  view.imageHeight = reader.height();
  view.windowWidth = o.width;
  view.windowHeight = o.height;
  vemo_viewer::FitView(&view);
  view.centreX = o.centreX.value_or(view.centreX);
  view.centreY = o.centreY.value_or(view.centreY);
  view.level = o.level.value_or(view.level);
  return view;
}

int Run(int argc, char** argv) {
  const Options o = vemo_viewer::ParseOptions(argc, argv);
  if (o.help) {
    std::fputs(vemo_viewer::kUsage, stdout);
    return 0;
  }
  const vemo_host::ComSession com;
  if (!com.ok()) throw std::runtime_error("COM could not be initialised on this thread");
  vemo_host::Reader reader;
  vemo_host::OpenImage(reader, o.file);
  if (reader.width() < 1 || reader.height() < 1) throw std::runtime_error(o.file + ": the image is empty");
  const ViewState view = FirstView(reader, o);
  if (o.snapshot) {
    vemo_viewer::WriteSnapshot(reader.handle(), view, *o.snapshot, o.snapshotFormat);
  } else {
    vemo_viewer::RunWindow(reader.handle(), view, std::filesystem::path(o.file).filename().string());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const vemo_viewer::UsageError& e) {
    std::fprintf(stderr, "vemo-view: %s\nTry 'vemo-view --help'.\n", e.what());
    return 2;
  } catch (const std::bad_alloc&) {
    std::fputs("vemo-view: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vemo-view: %s\n", e.what());
  }
  return 1;
}
