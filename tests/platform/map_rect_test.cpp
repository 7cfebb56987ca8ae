// MapRect: rectangles mapped between coordinate spaces in place.
#include <gtest/gtest.h>

#include "ristra/ristra.h"

namespace {

// Maps a rectangle from one coordinate space to another in place and compares all four edges. An
// edge is taken relative to the start of the first space, scaled by the ratio of the two extents
// and moved to the start of the second, rounding down and holding results within 32 bits.
TEST(MapRect, MapsBetweenSpaces) {
  struct Case {
    const char* what;
    VexlRect rect, from, to, expected;
  };
  // Scaled down by 4 to 2, the edges 1, -1, 3, 5 become 0.5, -0.5, 1.5, 2.5 and round to 0, -1, 1,
  // 2. A from axis of extent 0 has no ratio, so 3 maps to 3 - 2 + 10 = 11. Mirroring leaves left
  // greater than right; the edges are not swapped.
  const Case cases[] = {
      {"identity, as the importer maps",
       {0, 16, 40, 17},
       {0, 0, 40, 17},
       {0, 0, 40, 17},
       {0, 16, 40, 17}},
      {"translation", {1, 2, 3, 4}, {0, 0, 10, 10}, {5, -5, 15, 5}, {6, -3, 8, -1}},
      {"scaled by two", {1, 2, 3, 4}, {0, 0, 10, 10}, {0, 0, 20, 20}, {2, 4, 6, 8}},
      {"scaled down, rounded towards minus infinity",
       {1, -1, 3, 5},
       {0, 0, 4, 4},
       {0, 0, 2, 2},
       {0, -1, 1, 2}},
      {"mirrored space", {0, 0, 2, 1}, {0, 0, 4, 4}, {4, 0, 0, 4}, {4, 0, 2, 1}},
      {"empty from axis only translates",
       {3, 3, 5, 9},
       {2, 1, 2, 1},
       {10, 20, 30, 40},
       {11, 22, 13, 28}},
      {"results beyond 32 bits are held at the limits",
       {0, 0, INT32_MAX, 1},
       {0, 0, 1, 1},
       {0, 0, 4, 1},
       {0, 0, INT32_MAX, 1}},
      {"extreme coordinates",
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
       {INT32_MIN, 0, INT32_MAX, 1},
       {INT32_MIN, 0, INT32_MAX, 1},
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
      {"extreme coordinates scaled",
       {INT32_MIN, 0, INT32_MAX, 1},
       {INT32_MIN, 0, INT32_MAX, 1},
       {0, 0, INT32_MAX, 2},
       {0, 0, INT32_MAX, 2}},
  };
  for (const Case& c : cases) {
    VexlRect rect = c.rect;
    MapRect(&rect, &c.from, &c.to);
    EXPECT_EQ(rect.left, c.expected.left) << c.what;
    EXPECT_EQ(rect.top, c.expected.top) << c.what;
    EXPECT_EQ(rect.right, c.expected.right) << c.what;
    EXPECT_EQ(rect.bottom, c.expected.bottom) << c.what;
  }
}

TEST(MapRect, IgnoresNullArguments) {
  VexlRect rect{1, 2, 3, 4};
  const VexlRect space{0, 0, 10, 10};
  // With any one pointer null the call does nothing.
  MapRect(&rect, nullptr, &space);
  MapRect(&rect, &space, nullptr);
  MapRect(nullptr, &space, &space);
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.bottom, 4);
}

}  // namespace
