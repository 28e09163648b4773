// The server over HTTP: routes and statuses, caching headers, path-escape attempts, a decode
// failure, and a burst of concurrent clients. Images come from the fake component.
#include "jpeg_size.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct StatusCase {
  const char* path;
  int status;
  const char* contentType;  // a prefix; null: not checked
};

TEST(Server, StatusOfEachRoute) {
  ServerFixture server({"odd.tif", "two words.tif"}, 1000, 700);
  auto client = server.Client();
  const StatusCase cases[] = {
      {"/", 200, "text/html"},
      {"/view/odd", 200, "text/html"},
      {"/view/1", 200, "text/html"},
      {"/view/two%20words", 200, "text/html"},
      {"/images/odd.dzi", 200, "application/xml"},
      {"/images/0.dzi", 200, "application/xml"},
      {"/images/odd_files/10/3_2.jpg", 200, "image/jpeg"},
      {"/images/odd_files/0/0_0.png", 200, "image/png"},
      {"/iiif/odd/info.json", 200, "application/ld+json"},
      {"/iiif/odd/full/max/0/default.jpg", 200, "image/jpeg"},
      {"/iiif/odd/0,0,256,256/128,/0/default.png", 200, "image/png"},
      // outside the pyramid or unknown
      {"/images/odd_files/10/4_0.jpg", 404, nullptr},
      {"/images/odd_files/11/0_0.jpg", 404, nullptr},
      {"/images/odd_files/10/0_99999999999.jpg", 404, nullptr},
      {"/images/none.dzi", 404, nullptr},
      {"/images/2.dzi", 404, nullptr},
      {"/view/odd.tif", 404, nullptr},
      {"/nothing", 404, nullptr},
      {"/images/odd_files/10/0_0.gif", 400, nullptr},
      // malformed
      {"/images/odd_files/x/0_0.jpg", 400, nullptr},
      {"/images/odd_files/10/0-0.jpg", 400, nullptr},
      {"/images/odd_files/10/+1_0.jpg", 400, nullptr},
      {"/images/odd_files/10/0_0", 400, nullptr},
      {"/iiif/odd/full/max/0", 400, nullptr},
      {"/iiif/odd/full/max/90/default.jpg", 400, nullptr},
      {"/iiif/odd/1000,0,1,1/max/0/default.jpg", 400, nullptr},
      {"/iiif/odd/full/2000,/0/default.jpg", 400, nullptr},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result r = client->Get(c.path);
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, c.status) << r->body;
    if (c.contentType != nullptr) {
      EXPECT_EQ(r->get_header_value("Content-Type").rfind(c.contentType, 0), 0u);
    }
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
  }
}

TEST(Server, TilesHaveTheLayoutsSizes) {
  ServerFixture server({"odd.tif"}, 1000, 700);
  auto client = server.Client();
  const struct {
    const char* path;
    int width, height;
  } cases[] = {
      {"/images/odd_files/10/0_0.jpg", 255, 255},  {"/images/odd_files/10/1_1.jpg", 256, 256},
      {"/images/odd_files/10/3_2.jpg", 239, 193},  {"/images/odd_files/9/1_1.png", 247, 97},
      {"/images/odd_files/0/0_0.jpg", 1, 1},       {"/iiif/odd/768,512,256,256/116,/0/default.jpg", 116, 94},
      {"/iiif/odd/full/!100,100/0/default.png", 100, 70}, {"/iiif/odd/full/300,350/0/default.jpg", 300, 350},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const httplib::Result r = client->Get(c.path);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const PictureSize size = SizeOfPicture(r->body);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
  const httplib::Result dzi = client->Get("/images/odd.dzi");
  ASSERT_TRUE(dzi);
  EXPECT_NE(dzi->body.find("TileSize=\"254\""), std::string::npos);
  EXPECT_NE(dzi->body.find("Overlap=\"1\""), std::string::npos);
  EXPECT_NE(dzi->body.find("Format=\"jpg\""), std::string::npos);
  EXPECT_NE(dzi->body.find("Width=\"1000\" Height=\"700\""), std::string::npos);
  const httplib::Result info = client->Get("/iiif/odd/info.json", {{"Host", "example.test:1"}});
  ASSERT_TRUE(info);
  EXPECT_NE(info->body.find("\"id\": \"http://example.test:1/iiif/odd\""), std::string::npos);
  EXPECT_NE(info->body.find("\"scaleFactors\": [1,2,4]"), std::string::npos);
}

// The grid is the server's: the descriptor says it, the tiles follow it, and a tile's ETag
// changes with it, so no cache takes one grid's tile for the other's.
TEST(Server, TheDeepZoomGridIsTheServersChoice) {
  ServerFixture server({"odd.tif"}, 1000, 700, 4, vemo_serve::DeepZoomGrid{256, 0});
  auto client = server.Client();
  const httplib::Result dzi = client->Get("/images/odd.dzi");
  ASSERT_TRUE(dzi);
  EXPECT_NE(dzi->body.find("Overlap=\"0\" TileSize=\"256\""), std::string::npos) << dzi->body;
  const httplib::Result tile = client->Get("/images/odd_files/10/3_2.jpg");
  ASSERT_TRUE(tile);
  ASSERT_EQ(tile->status, 200) << tile->body;
  EXPECT_EQ(SizeOfPicture(tile->body).width, 232);
  EXPECT_EQ(SizeOfPicture(tile->body).height, 188);
  const vemo_serve::Handler usual(server.images(), 85);
  for (const char* path : {"/images/odd.dzi", "/images/odd_files/10/3_2.jpg"}) {
    EXPECT_NE(usual.Get(path, "", "").etag, client->Get(path)->get_header_value("ETag")) << path;
  }
}

// Every tile decode is one GetBitmap of the tile's rectangle: the component sees that view.
TEST(Server, ATileIsOneDecodeOfItsRectangle) {
  ServerFixture server({"odd.tif"}, 1000, 700);
  auto client = server.Client();
  const size_t before = server.component().record().decodes.size();
  ASSERT_EQ(client->Get("/images/odd_files/10/1_1.jpg")->status, 200);
  EXPECT_EQ(server.component().record().decodes.size(), before + 1);
}

// GetBitmap's bitmap is wider than asked for and decoded whole: a tile asks for a width whose
// bitmap is the least multiple of 4 that holds it, so a 256-pixel tile reads no neighbour.
TEST(Server, ATileDecodesNoMoreColumnsThanItsBitmapNeeds) {
  const struct {
    vemo_serve::DeepZoomGrid grid;
    const char* path;
    double sceneWidth;  // the decoded row: the tile's pixels rounded up to a multiple of 4
  } cases[] = {
      {{256, 0}, "/images/odd_files/10/1_1.jpg", 256}, {{256, 0}, "/images/odd_files/9/1_1.jpg", 244},
      {{256, 0}, "/images/odd_files/10/3_2.jpg", 232}, {{254, 1}, "/images/odd_files/10/1_1.jpg", 256},
      {{254, 1}, "/images/odd_files/10/0_0.jpg", 256}, {{254, 1}, "/images/odd_files/9/1_1.jpg", 248},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " on a grid of " + std::to_string(c.grid.tileSize));
    ServerFixture server({"odd.tif"}, 1000, 700, 4, c.grid);
    auto client = server.Client();
    ASSERT_EQ(client->Get(c.path)->status, 200);
    const auto record = server.component().record();
    ASSERT_FALSE(record.decodes.empty());
    EXPECT_EQ(record.decodes.back().sceneRect.width, c.sceneWidth);
  }
}

TEST(Server, ETagsAnswerNotModified) {
  ServerFixture server({"odd.tif"}, 1000, 700);
  auto client = server.Client();
  const httplib::Result first = client->Get("/images/odd_files/10/1_1.jpg");
  ASSERT_TRUE(first);
  const std::string tag = first->get_header_value("ETag");
  ASSERT_FALSE(tag.empty());
  EXPECT_NE(first->get_header_value("Cache-Control").find("max-age"), std::string::npos);
  const size_t decodes = server.component().record().decodes.size();
  for (const std::string& header : {tag, "\"other\", " + tag, "W/" + tag, std::string("*")}) {
    const httplib::Result again = client->Get("/images/odd_files/10/1_1.jpg", {{"If-None-Match", header}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304) << header;
    EXPECT_TRUE(again->body.empty());
  }
  EXPECT_EQ(server.component().record().decodes.size(), decodes) << "a 304 decodes nothing";
  const httplib::Result stale = client->Get("/images/odd_files/10/1_1.jpg", {{"If-None-Match", "\"other\""}});
  EXPECT_EQ(stale->status, 200);
  EXPECT_NE(client->Get("/images/odd_files/10/1_2.jpg")->get_header_value("ETag"), tag);
  EXPECT_EQ(client->Get("/images/odd.dzi", {{"If-None-Match", client->Get("/images/odd.dzi")->get_header_value("ETag")}})->status, 304);
}

// No part of a URL names a file: the image files and the folder they are in stay out of reach.
TEST(Server, PathEscapesFindNothing) {
  ServerFixture server({"odd.tif"}, 1000, 700);
  auto client = server.Client();
  const std::string folder = server.folder().string();
  const std::string escapes[] = {
      "/images/../../../../etc/passwd.dzi",
      "/images/..%2F..%2F..%2Fetc%2Fpasswd.dzi",
      "/images/%2e%2e%2fodd.dzi",
      "/images/odd.tif.dzi",
      "/images/" + folder + "/odd.dzi",
      "/images/%2F" + folder.substr(1) + "%2Fodd.dzi",
      "/images/odd_files/../../odd.tif",
      "/images/odd_files/10/..%2F..%2F..%2Fodd.tif",
      "/view/..",
      "/view/%2Fetc%2Fpasswd",
      "/view/odd%00",
      "/view/odd/",
      "//etc/passwd",
      "/static/../odd.tif",
      "/static/openseadragon.min.js/../../odd.tif",
      "/iiif/..%2Fodd/info.json",
      "/iiif/odd/../../etc/passwd",
      "/odd.tif",
  };
  for (const std::string& path : escapes) {
    const httplib::Result r = client->Get(path);
    ASSERT_TRUE(r) << path;
    EXPECT_TRUE(r->status == 404 || r->status == 400) << path << " gave " << r->status;
  }
}

TEST(Server, ADecodeFailureIsA500AndTheNextRequestSucceeds) {
  ServerFixture server({"odd.tif"}, 1000, 700);
  auto client = server.Client();
  server.component().behaviour.decodeResult = E_FAIL;
  const httplib::Result failed = client->Get("/images/odd_files/10/0_0.jpg");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_NE(failed->body.find("decode failed"), std::string::npos) << failed->body;
  EXPECT_TRUE(failed->get_header_value("ETag").empty());
  EXPECT_EQ(client->Get("/iiif/odd/full/100,/0/default.jpg")->status, 500);
  server.component().behaviour.decodeResult = S_OK;
  const httplib::Result next = client->Get("/images/odd_files/10/0_0.jpg");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);
  EXPECT_EQ(SizeOfPicture(next->body).width, 255);
}

// Many keep-alive clients at once over more tiles than readers: every answer whole and right.
TEST(ServerConcurrency, ABurstOfClientsGetsEveryTile) {
  ServerFixture server({"odd.tif"}, 1000, 700, 3);
  constexpr int kClients = 24;
  constexpr int kRequests = 40;
  std::atomic<int> errors{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      auto client = server.Client();
      for (int i = 0; i < kRequests; ++i) {
        const int column = (c + i) % 4, row = i % 3;
        const httplib::Result r =
            client->Get("/images/odd_files/10/" + std::to_string(column) + "_" + std::to_string(row) + ".jpg");
        const int expectWidth = column == 0 ? 255 : column == 3 ? 239 : 256;
        if (!r || r->status != 200 || SizeOfPicture(r->body).width != expectWidth) ++errors;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(errors.load(), 0);
}

}  // namespace
