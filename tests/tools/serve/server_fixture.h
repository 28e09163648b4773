// A running server on a free loopback port over images of the fake component (empty files that
// the fake opens at a size of its description), and a client for it.
#pragma once

#include "fake_component.h"
#include "handler.h"
#include "image_set.h"
#include "server.h"

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class ServerFixture {
 public:
  // Files named `names` (each opened by the fake as width x height).
  ServerFixture(const std::vector<std::string>& names, int width, int height, int readers = 4,
                vemo_serve::DeepZoomGrid grid = {});
  ~ServerFixture();

  FakeComponent& component() { return component_; }
  const vemo_serve::ImageSet& images() const { return *images_; }
  const std::filesystem::path& folder() const { return folder_; }
  // A client that sends paths as given, undecoded.
  std::unique_ptr<httplib::Client> Client() const;

 private:
  ComScope com_;
  FakeComponent component_;
  std::filesystem::path folder_;
  std::unique_ptr<vemo_serve::ImageSet> images_;
  std::unique_ptr<vemo_serve::Handler> handler_;
  std::unique_ptr<vemo_serve::Server> server_;
  int port_ = 0;
  std::thread thread_;
};
