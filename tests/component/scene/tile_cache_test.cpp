#include "scene/tiles/shared_cache.h"
#include "scene/tiles/tile_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace vemo::tiles {
namespace {

constexpr int32_t kSide = 16;   // tiles of 16 x 16 grey bytes: 256 bytes each
constexpr std::size_t kTileBytes = kSide * kSide;

TileKey Key(int32_t column) { return TileKey{7, 0, column, 0, "g"}; }

TilePtr Filled(int32_t value) {
  auto tile = NewTile(kSide, kSide, 1, 1);
  std::memset(tile->pixels.get(), value, tile->Bytes());
  return tile;
}

// A decoder that counts its runs and gives tiles filled with the column number.
struct CountingDecoder {
  std::atomic<int32_t> runs{0};
  TilePtr Get(TileCache& cache, int32_t column) {
    return cache.GetOrDecode(Key(column), [&] {
      ++runs;
      return Filled(column);
    });
  }
};

TEST(TileCacheTest, KeepsTheBoundAndEvictsTheLeastRecentlyUsed) {
  TileCache cache(3 * kTileBytes, 1);
  CountingDecoder decoder;
  for (int32_t column : {0, 1, 2}) decoder.Get(cache, column);
  decoder.Get(cache, 0);                // 0 is now the most recent, 1 the least
  EXPECT_EQ(decoder.runs, 3);
  decoder.Get(cache, 3);                // evicts 1
  EXPECT_EQ(cache.Bytes(), 3 * kTileBytes);
  for (int32_t column : {0, 2, 3}) decoder.Get(cache, column);
  EXPECT_EQ(decoder.runs, 4);
  EXPECT_EQ(static_cast<int>(*decoder.Get(cache, 1)->Row(0)), 1);
  EXPECT_EQ(decoder.runs, 5);
  EXPECT_LE(cache.Bytes(), cache.Bound());
}

// Memory lent to decodes in flight counts against the bound: kept tiles make room at once and
// nothing beyond the rest is kept until it is given back, over every shard.
TEST(TileCacheTest, LentBytesCountAgainstTheBound) {
  for (const int32_t shards : {1, 2}) {
    SCOPED_TRACE(shards);
    TileCache cache(4 * kTileBytes, shards);
    CountingDecoder decoder;
    for (int32_t column = 0; column < 8; ++column) decoder.Get(cache, column);
    const std::size_t full = cache.Bytes();
    EXPECT_GE(full, 2 * kTileBytes);
    cache.Lend(3 * kTileBytes);
    EXPECT_LE(cache.Bytes(), cache.Bound() - 3 * kTileBytes);
    for (int32_t column = 8; column < 16; ++column) decoder.Get(cache, column);
    EXPECT_LE(cache.Bytes(), cache.Bound() - 3 * kTileBytes);
    cache.GiveBack(3 * kTileBytes);
    for (int32_t column = 16; column < 24; ++column) decoder.Get(cache, column);
    EXPECT_EQ(cache.Bytes(), full);
  }
}

// Tiles decoded outside GetOrDecode are kept once: never over a kept or pending one, never partial.
TEST(TileCacheTest, PutKeepsWholeTilesOfAbsentKeysOnly) {
  TileCache cache(8 * kTileBytes, 1);
  cache.Put(Key(1), Filled(1));
  cache.Put(Key(1), Filled(9));
  EXPECT_EQ(static_cast<int>(*cache.Find(Key(1))->Row(0)), 1);
  std::shared_ptr<Tile> partial = NewTile(kSide, kSide, 1, 1);
  partial->partial = true;
  cache.Put(Key(2), partial);
  EXPECT_EQ(cache.Find(Key(2)), nullptr);
  std::atomic<bool> started{false}, release{false};
  std::thread decoding([&] {
    cache.GetOrDecode(Key(3), [&] {
      started = true;
      while (!release) std::this_thread::yield();
      return Filled(3);
    });
  });
  while (!started) std::this_thread::yield();
  cache.Put(Key(3), Filled(7));   // pending: left to the decode
  release = true;
  decoding.join();
  EXPECT_EQ(static_cast<int>(*cache.Find(Key(3))->Row(0)), 3);
}

TEST(TileCacheTest, AnEvictedTileStaysAliveWhileHeld) {
  TileCache cache(kTileBytes, 1);
  CountingDecoder decoder;
  TilePtr held = decoder.Get(cache, 5);
  decoder.Get(cache, 6);                // evicts 5 from the cache, not from `held`
  decoder.Get(cache, 5);
  EXPECT_EQ(decoder.runs, 3);
  for (int32_t y = 0; y < kSide; ++y) EXPECT_EQ(static_cast<int>(held->Row(y)[kSide - 1]), 5);
}

TEST(TileCacheTest, AFailureIsNotKept) {
  TileCache cache(8 * kTileBytes, 2);
  int32_t runs = 0;
  auto failing = [&] { ++runs; return TilePtr{}; };
  EXPECT_EQ(cache.GetOrDecode(Key(1), failing), nullptr);
  EXPECT_EQ(cache.GetOrDecode(Key(1), failing), nullptr);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(cache.Bytes(), 0u);
}

// A tile decoded only in part reaches its caller, but the next request decodes it again: a
// failure that passes heals by itself.
TEST(TileCacheTest, APartialTileIsHandedOnButNotKept) {
  TileCache cache(8 * kTileBytes, 2);
  int32_t runs = 0;
  auto partial = [&] {
    ++runs;
    std::shared_ptr<Tile> tile = NewTile(kSide, kSide, 1, 1);
    tile->partial = runs == 1;
    std::memset(tile->pixels.get(), runs, tile->Bytes());
    return TilePtr(tile);
  };
  EXPECT_TRUE(cache.GetOrDecode(Key(1), partial)->partial);
  EXPECT_EQ(cache.Find(Key(1)), nullptr);
  EXPECT_EQ(cache.Bytes(), 0u);
  const TilePtr whole = cache.GetOrDecode(Key(1), partial);
  EXPECT_FALSE(whole->partial);
  EXPECT_EQ(static_cast<int>(*whole->Row(0)), 2);
  EXPECT_EQ(cache.GetOrDecode(Key(1), partial), whole);
  EXPECT_EQ(runs, 2);
}

// What went wrong reaches every caller of a failed decode, those that waited on it included.
TEST(TileCacheTest, WhyATileFailedReachesTheWaitingThreadsToo) {
  TileCache cache(8 * kTileBytes, 2);
  std::atomic<bool> release{false};
  auto failing = [&](std::string* why) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *why = "the codec says no";
    return TilePtr{};
  };
  std::vector<std::string> whys(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < whys.size(); ++t) {
    threads.emplace_back([&, t] { EXPECT_EQ(cache.GetOrDecode(Key(2), failing, &whys[t]), nullptr); });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release = true;
  for (std::thread& t : threads) t.join();
  for (const std::string& why : whys) EXPECT_EQ(why, "the codec says no");
  std::string whole = "untouched";
  EXPECT_NE(cache.GetOrDecode(Key(3), [](std::string*) { return Filled(3); }, &whole), nullptr);
  EXPECT_EQ(whole, "untouched");
}

TEST(TileCacheTest, BoundZeroKeepsNothingAndErasedSourcesAreDropped) {
  TileCache off(0, 1);
  CountingDecoder decoder;
  decoder.Get(off, 1);
  decoder.Get(off, 1);
  EXPECT_EQ(decoder.runs, 2);
  TileCache on(8 * kTileBytes, 2);
  decoder.Get(on, 1);
  on.EraseSource(8);                    // another source: no effect
  EXPECT_EQ(on.Bytes(), kTileBytes);
  on.EraseSource(7);
  EXPECT_EQ(on.Bytes(), 0u);
}

// Tiles read all over are kept within their own bound and go first when the whole is full; the
// tiles still being read stay, least recently used out last.
TEST(TileCacheTest, DrawnTilesHaveABoundOfTheirOwnAndGoFirst) {
  TileCache cache(4 * kTileBytes, 1, kTileBytes);
  CountingDecoder decoder;
  for (int32_t column : {0, 1, 2}) decoder.Get(cache, column);
  cache.NoteDrawn(Key(0), {0, 0, kSide, kSide});
  EXPECT_EQ(cache.DrawnBytes(), kTileBytes);
  cache.NoteDrawn(Key(1), {0, 0, kSide / 2 + 1, kSide});
  EXPECT_EQ(cache.DrawnBytes(), kTileBytes) << "half of 1 is not all of it";
  cache.NoteDrawn(Key(1), {kSide / 2 - 1, 0, kSide, kSide});   // 1 drawn: 0 leaves the drawn bound
  EXPECT_EQ(cache.Bytes(), 2 * kTileBytes);
  cache.NoteDrawn(Key(9), {0, 0, kSide, kSide});                // not kept: nothing
  for (int32_t column : {3, 4, 5}) decoder.Get(cache, column);  // full: drawn 1 goes before 2
  EXPECT_EQ(cache.DrawnBytes(), 0u);
  EXPECT_EQ(decoder.runs, 6);
  for (int32_t column : {2, 3, 4, 5}) decoder.Get(cache, column);
  EXPECT_EQ(decoder.runs, 6);
  for (int32_t column : {0, 1}) decoder.Get(cache, column);
  EXPECT_EQ(decoder.runs, 8);
  cache.NoteDrawn(Key(1), {0, 0, kSide, kSide});
  cache.EraseSource(7);
  EXPECT_EQ(cache.Bytes(), 0u);
  EXPECT_EQ(cache.DrawnBytes(), 0u);
}

// With no drawn bound of its own, reading a tile all over changes nothing: least recently used
// goes first, as in a viewer panning back.
TEST(TileCacheTest, WithoutADrawnBoundTheCacheIsOnePlainLru) {
  TileCache cache(2 * kTileBytes, 1);
  CountingDecoder decoder;
  for (int32_t column : {0, 1}) decoder.Get(cache, column);
  cache.NoteDrawn(Key(1), {0, 0, kSide, kSide});
  EXPECT_EQ(cache.DrawnBytes(), 0u);
  decoder.Get(cache, 2);   // 0 is the least recently used, though 1 was read all over
  for (int32_t column : {1, 2}) decoder.Get(cache, column);
  EXPECT_EQ(decoder.runs, 3);
}

TEST(TileCacheTest, ParsesTheBoundFromTheEnvironmentValue) {
  EXPECT_EQ(ParseCacheMiB(nullptr), kDefaultCacheMiB << 20);
  EXPECT_EQ(ParseCacheMiB(""), kDefaultCacheMiB << 20);
  EXPECT_EQ(ParseCacheMiB("0"), 0u);
  EXPECT_EQ(ParseCacheMiB("64"), std::size_t{64} << 20);
  EXPECT_EQ(ParseCacheMiB("-1"), std::nullopt);
  EXPECT_EQ(ParseCacheMiB("12MB"), std::nullopt);
  EXPECT_NE(NewSourceId(), NewSourceId());
  for (const auto& [value, bytes] : {std::pair<const char*, std::size_t>{"", SIZE_MAX}, {"12MB", SIZE_MAX},
                                     {"0", 0}, {"256", std::size_t{256} << 20}}) {
    setenv("VEMO_CACHE_DRAWN_MB", value, 1);
    EXPECT_EQ(ConfiguredDrawnBytes(), bytes) << value;
  }
  unsetenv("VEMO_CACHE_DRAWN_MB");
  EXPECT_EQ(ConfiguredDrawnBytes(), SIZE_MAX);
}

// Threads that ask for one tile at once: the first decodes, the others get its result.
TEST(TileCacheTest, ThreadsShareOneDecode) {
  for (bool succeed : {true, false}) {
    TileCache cache(8 * kTileBytes, 4);
    std::atomic<int32_t> runs{0};
    std::atomic<std::size_t> arrived{0};
    std::vector<TilePtr> got(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i) {
      threads.emplace_back([&, i] {
        ++arrived;
        got[i] = cache.GetOrDecode(Key(3), [&] {
          ++runs;
          // Every thread has started before the decode ends, and has had time to join it (a
          // failed decode is not kept, so a thread arriving after it would decode again).
          while (arrived < got.size()) std::this_thread::yield();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          return succeed ? Filled(3) : TilePtr{};
        });
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(runs, 1);
    for (const TilePtr& tile : got) EXPECT_EQ(tile, got[0]);
    EXPECT_EQ(got[0] != nullptr, succeed);
  }
}

TEST(TileCacheTest, ConcurrentReadersUnderATinyBoundGetTheirOwnTiles) {
  TileCache cache(4 * kTileBytes, 2);
  std::atomic<int32_t> wrong{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < 2000; ++i) {
        const int32_t column = (i * 7 + t) % 13;
        TilePtr tile = cache.GetOrDecode(Key(column), [&] { return Filled(column); });
        if (!tile || static_cast<int32_t>(tile->Row(kSide - 1)[0]) != column) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(cache.Bytes(), cache.Bound());
}

}  // namespace
}  // namespace vemo::tiles
