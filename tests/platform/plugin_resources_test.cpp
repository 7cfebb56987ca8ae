// The plug-in library's resources, read from the built file as a host does when it scans its
// plug-ins: "IMPT" 1000, "TYPE" 1000 and "TEXT" 10000 with their exact bytes, and nothing else
// but the Windows build's version resource.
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
  std::vector<Kavo::ResourceData> importer;
  std::vector<Kavo::ResourceData> version;
  for (const Kavo::ResourceData& resource : found) {
    (resource.type == "#16" ? version : importer).push_back(resource);
  }
  ASSERT_EQ(importer.size(), std::size(expected));
  for (std::size_t i = 0; i < importer.size(); ++i) {
    EXPECT_EQ(importer[i].type, expected[i].type) << i;
    EXPECT_EQ(importer[i].id, expected[i].id) << i;
    EXPECT_EQ(importer[i].bytes, expected[i].bytes) << importer[i].type;
  }
#ifdef _WIN32
  // Beside them, the Windows build's version resource (VERSIONINFO, type 16, id 1): the fixed
  // file information's signature BD 04 EF FE at offset 40.
  ASSERT_EQ(version.size(), 1u);
  EXPECT_EQ(version[0].id, 1);
  ASSERT_GE(version[0].bytes.size(), 44u);
  EXPECT_EQ(std::vector<std::uint8_t>(version[0].bytes.begin() + 40, version[0].bytes.begin() + 44),
            (std::vector<std::uint8_t>{0xBD, 0x04, 0xEF, 0xFE}));
#else
  EXPECT_TRUE(version.empty());
#endif
}

}  // namespace
