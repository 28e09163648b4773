#include "server_fixture.h"

#include <fstream>
#include <unistd.h>

ServerFixture::ServerFixture(const std::vector<std::string>& names, int width, int height, int readers,
                             vemo_serve::DeepZoomGrid grid) {
  component_.behaviour.description = MakeDescription(width, height);
  folder_ = std::filesystem::temp_directory_path() / ("vemo-serve-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder_);
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    paths.push_back((folder_ / name).string());
    std::ofstream(paths.back()) << "x";
  }
  images_ = std::make_unique<vemo_serve::ImageSet>(paths, readers);
  handler_ = std::make_unique<vemo_serve::Handler>(*images_, 85, grid);
  server_ = std::make_unique<vemo_serve::Server>(*handler_, nullptr);
  port_ = server_->Bind("127.0.0.1", 0);
  thread_ = std::thread([this] { server_->Run(); });
}

ServerFixture::~ServerFixture() {
  server_->Stop();
  thread_.join();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::unique_ptr<httplib::Client> ServerFixture::Client() const {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client->set_url_encode(false);
  client->set_keep_alive(true);
  return client;
}
