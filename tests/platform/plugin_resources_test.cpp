// The plug-in library's resources, read from the built file as a host does when it scans its
// plug-ins: "IMPT" 1000, "TYPE" 1000 and "TEXT" 10000 with their exact bytes, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kavo/kavo.h"

namespace {

TEST(PluginResources, AreTheThreeTheHostReads) {
  std::string error;
  const std::vector<Kavo::ResourceData> found =
      Kavo::ScanLibraryResources(CORVELLE_PLUGIN_FILE, &error);
  ASSERT_EQ(error, "");
  struct Expected {
    const char* type;
    std::int32_t id;
    std::vector<std::uint8_t> bytes;
  };
  const Expected expected[] = {
      {"IMPT", 1000, {0x00, 0x00, 0x46, 0x46, 0x49, 0x54}},
      {"TEXT", 10000, {'t', 'i', 'f', 0, 't', 'i', 'f', 'f', 0, 0}},
      {"TYPE", 1000, {0x00, 0x00, 0x54, 0x50, 0x4D, 0x49}},
  };
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].type, expected[i].type) << i;
    EXPECT_EQ(found[i].id, expected[i].id) << i;
    EXPECT_EQ(found[i].bytes, expected[i].bytes) << found[i].type;
  }
}

}  // namespace
