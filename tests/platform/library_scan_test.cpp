// ScanLibraryResources: a library file's resources read without loading it, and the files it
// must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kavo/kavo.h"
#include "test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads resources out of library files by path and checks the list, its order and the error text.
// An empty list alone does not mean failure: a library without resources gives an empty list and
// an empty error, a refused file an empty list and a message. The damage tests take the good
// fixture, change or cut its bytes, write the result to a temporary folder and scan that copy.
TEST(ScanLibraryResources, ReadsEveryResourceOrderedByTypeAndId) {
  // Starts with text to show that a successful scan clears it.
  std::string error = "not cleared";
  const std::vector<Kavo::ResourceData> found =
      Kavo::ScanLibraryResources(PLATFORM_RESOURCE_FIXTURE, &error);
  EXPECT_EQ(error, "");
  struct Expected {
    const char* type;
    std::int32_t id;
    Bytes bytes;
  };
  // Ids are ordered as numbers: 7 comes before 10000, which sorting them as text would reverse.
  const Expected expected[] = {
      {"IMPT", 1000, {0, 0, 'F', 'F', 'I', 'T'}},
      {"ODD_1", 65535, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0xFF}},
      {"TEXT", 7, {'A'}},
      {"TEXT", 10000, {'t', 'i', 'f', 0, 't', 'i', 'f', 'f', 0, 0}},
  };
  // Stops here on a difference, because the loop uses one index for both lists.
  ASSERT_EQ(found.size(), std::size(expected));
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].type, expected[i].type) << i;
    EXPECT_EQ(found[i].id, expected[i].id) << i;
    EXPECT_EQ(found[i].bytes, expected[i].bytes) << i;
  }
}

TEST(ScanLibraryResources, GivesAnEmptyListForALibraryWithoutResources) {
  std::string error = "not cleared";
  EXPECT_TRUE(Kavo::ScanLibraryResources(PLATFORM_PLAIN_FIXTURE, &error).empty());
  EXPECT_EQ(error, "");
}

TEST(ScanLibraryResources, RefusesFilesThatAreNotLibraries) {
  platform_test::TempDir dir;
  const std::string cases[] = {
      platform_test::Utf8Path(dir.path() / "missing.so"),
      platform_test::Utf8Path(dir.Write("text.so", "just some text, long enough to be read")),
      platform_test::Utf8Path(dir.Write("empty.so", "")),
      platform_test::Utf8Path(dir.path()),
  };
  for (const std::string& path : cases) {
    std::string error;
    EXPECT_TRUE(Kavo::ScanLibraryResources(path, &error).empty()) << path;
    EXPECT_NE(error, "") << path;
  }
  EXPECT_TRUE(Kavo::ScanLibraryResources("", nullptr).empty()) << "no message asked for";
}

#if !defined(_WIN32)

// The fixture library's bytes with the resource section's count or the file's length changed.
class DamagedLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = platform_test::ReadBytes(PLATFORM_RESOURCE_FIXTURE);
    // Finds the section by its magic, so the tests need no knowledge of where the library format
    // puts it.
    magicAt_ = bytes_.find("KVRSRC01");
    ASSERT_NE(magicAt_, std::string::npos) << "the fixture has no resource section";
    // A second match would leave open which one the scan reads, and a patch might hit the wrong
    // place.
    ASSERT_EQ(bytes_.find("KVRSRC01", magicAt_ + 1), std::string::npos);
  }
  std::string Scan(const std::string& name, const std::string& bytes, std::size_t* found) {
    std::string error;
    *found =
        Kavo::ScanLibraryResources(platform_test::Utf8Path(dir_.Write(name, bytes)), &error).size();
    return error;
  }

  platform_test::TempDir dir_;
  std::string bytes_;
  std::size_t magicAt_ = 0;
};

TEST_F(DamagedLibraryTest, ReadsAnUntouchedCopy) {
  std::size_t found = 0;
  // The control case: since a plain copy scans well, the refusals below come from the damage and
  // not from the copying.
  EXPECT_EQ(Scan("copy.so", bytes_, &found), "");
  EXPECT_EQ(found, 4u);
}

TEST_F(DamagedLibraryTest, RefusesASectionWhoseEntriesRunPastItsEnd) {
  struct Case {
    const char* what;
    std::size_t at;     // from the magic
    std::string bytes;  // written there
  };
  // Offsets follow the layout: 8 bytes of magic, a 4-byte count at 8, and the first entry at 12.
  // Its data size lies behind a 2-byte name length, a 4-letter type and a 4-byte id, at 12 + 2 + 4
  // + 4 = 22. Numbers are little-endian, so 05 00 00 00 claims five resources where there are
  // four.
  const Case cases[] = {
      {"count far too large", 8, std::string("\xFF\xFF\xFF\x7F", 4)},
      {"one resource more than there is", 8, std::string("\x05\x00\x00\x00", 4)},
      {"first data size too large", 12 + 2 + 4 + 4, std::string("\x00\x00\x01\x00", 4)},
      {"type name length 0", 12, std::string("\x00\x00", 2)},
      {"type name with a space", 12 + 2, "TE T"},
      {"wrong magic", 0, "KVRSRC02"},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes_;
    // Replaces as many bytes as it writes, so the file keeps its length and everything behind the
    // patch stays in place.
    damaged.replace(magicAt_ + c.at, c.bytes.size(), c.bytes);
    std::size_t found = 99;
    EXPECT_NE(Scan("damaged.so", damaged, &found), "") << c.what;
    EXPECT_EQ(found, 0u) << c.what;
  }
}

TEST_F(DamagedLibraryTest, RefusesATruncatedFile) {
  // The section headers lie at the end of the file: cut them off, then the section itself.
  const std::size_t cuts[] = {bytes_.size() - 1, bytes_.size() / 2, magicAt_ + 4, 64, 20};
  // Losing a single byte at the end must already be refused, and no cut may yield a partial list.
  for (std::size_t cut : cuts) {
    std::size_t found = 99;
    EXPECT_NE(Scan("cut.so", bytes_.substr(0, cut), &found), "") << cut;
    EXPECT_EQ(found, 0u) << cut;
  }
}

#endif

}  // namespace
