#include "scene/tiles/tile.h"
#include "scene/tiles/tile_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace vemo::tiles {
namespace {

// A dropped tile's memory goes to the next tile of its size, and to no tile of another size.
TEST(TileMemoryTest, ADroppedTilesMemoryServesTheNextOfItsSize) {
  const std::byte* first = nullptr;
  {
    const TilePtr tile = NewTile(64, 32, 3, 1);
    ASSERT_NE(tile, nullptr);
    first = tile->pixels.get();
  }
  const std::size_t kept = SparePixelBytes();
  EXPECT_GE(kept, std::size_t{64} * 32 * 3);
  const TilePtr other = NewTile(32, 64, 1, 2);   // 4096 bytes, not 6144
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->pixels.get(), first);
  const TilePtr same = NewTile(32, 64, 3, 1);    // another shape of the same 6144 bytes
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->pixels.get(), first);
  EXPECT_EQ(SparePixelBytes(), kept - std::size_t{64} * 32 * 3);
}

// However many tiles go at once (a file closed with a full cache), only a bounded amount of
// their memory is kept; the rest is freed.
TEST(TileMemoryTest, KeepsABoundedAmount) {
  {
    std::vector<TilePtr> tiles;
    for (int32_t i = 0; i < 200; ++i) tiles.push_back(NewTile(256, 256, 3, 1));
  }
  EXPECT_LE(SparePixelBytes(), kSparePixelBytes);
  EXPECT_GT(SparePixelBytes(), kSparePixelBytes - std::size_t{256} * 256 * 3);
}

}  // namespace
}  // namespace vemo::tiles
