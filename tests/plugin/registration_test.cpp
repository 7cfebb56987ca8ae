// Format registration (selector 14): type code, flags, localised names and the extension list
// from the library's own resources.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corvelle_host/host_layout.h"
#include "lunetta/lunetta.h"
#include "plugin_fixture.h"
#include "tiny_tiff.h"

namespace corvelle::testing {
namespace {

namespace layout = host::layout;

const std::vector<std::uint8_t> kExtensionBytes = {'t', 'i', 'f', 0, 't', 'i', 'f', 'f', 0, 0};

std::string FieldText(const std::vector<std::uint8_t>& record, std::size_t offset) {
  return std::string(reinterpret_cast<const char*>(&record[offset]));
}

// A translation table in a temporary file, loaded into the localizer for one test.
class LoadedTable {
 public:
  explicit LoadedTable(const std::string& contents) {
    path_ = (std::filesystem::temp_directory_path() /
             ("corvelle-table-" + ProcessFileTag() + "-" +
              std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".txt"))
                .string();
    WriteFile(path_, std::vector<std::uint8_t>(contents.begin(), contents.end()));
    loaded_ = Lunetta::config::Localizer::Get()->LoadTable("de", path_.c_str());
  }
  ~LoadedTable() {
    Lunetta::config::Localizer::Get()->ClearTable();
    std::filesystem::remove(path_);
  }
  bool loaded() const { return loaded_; }

 private:
  std::string path_;
  bool loaded_ = false;
};

TEST_F(PluginTest, FormatZeroDescribesTiff) {
  std::vector<std::uint8_t> record;
  ASSERT_EQ(host_.GetFormat(plugin(), 0, &record), 0);
  ASSERT_GE(record.size(), 320u);

  const std::vector<std::uint8_t> typeCode(record.begin(), record.begin() + 4);
  EXPECT_EQ(typeCode, (std::vector<std::uint8_t>{0x46, 0x46, 0x49, 0x54}));
  const std::vector<std::uint8_t> flags(record.begin() + 4, record.begin() + 8);
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{0x10, 0x60, 0x00, 0x00}));
  EXPECT_EQ(FieldText(record, layout::kFormatName), "TIFF image file");
  EXPECT_EQ(FieldText(record, layout::kFormatShortName), "TIFF");
  const std::vector<std::uint8_t> extensions(record.begin() + 300, record.begin() + 310);
  EXPECT_EQ(extensions, kExtensionBytes);

  // Only the named fields are written: bytes 8 to 11, the rest of each name field after its
  // terminating 0, and everything after the extension list keep the host's fill.
  for (std::size_t i = 8; i < 12; ++i) EXPECT_EQ(record[i], layout::kCanary) << i;
  for (std::size_t i = 12 + 16; i < 268; ++i) EXPECT_EQ(record[i], layout::kCanary) << i;
  for (std::size_t i = 268 + 5; i < 300; ++i) EXPECT_EQ(record[i], layout::kCanary) << i;
  for (std::size_t i = 310; i < record.size(); ++i) EXPECT_EQ(record[i], layout::kCanary) << i;
}

TEST_F(PluginTest, OtherFormatIndicesWriteNothing) {
  for (std::int64_t index : {std::int64_t{1}, std::int64_t{2}, std::int64_t{-1}}) {
    std::vector<std::uint8_t> record;
    EXPECT_EQ(host_.GetFormat(plugin(), index, &record), 301) << index;
    for (std::size_t i = 0; i < record.size(); ++i) {
      ASSERT_EQ(record[i], layout::kCanary) << "index " << index << " byte " << i;
    }
  }
}

TEST_F(PluginTest, FormatNamesAreLocalised) {
  LoadedTable table(
      "# German names\n"
      "$$$/Sundrel/Importers/Corvelle/Name=TIFF-Bilddatei\n"
      "$$$/Sundrel/Importers/Corvelle/ShortName=TIFF (Bild)\n");
  ASSERT_TRUE(table.loaded());
  std::vector<std::uint8_t> record;
  ASSERT_EQ(host_.GetFormat(plugin(), 0, &record), 0);
  EXPECT_EQ(FieldText(record, layout::kFormatName), "TIFF-Bilddatei");
  EXPECT_EQ(FieldText(record, layout::kFormatShortName), "TIFF (Bild)");
}

// Names longer than their fields are cut to 255 and 31 bytes, never inside a UTF-8 sequence.
TEST_F(PluginTest, LongNamesAreCutAtCharacterBoundaries) {
  std::string longName, shortName;
  for (int i = 0; i < 200; ++i) longName += "\xC3\xA4";  // 400 bytes of U+00E4
  for (int i = 0; i < 40; ++i) shortName += "x";
  LoadedTable table("$$$/Sundrel/Importers/Corvelle/Name=" + longName + "\n" +
                    "$$$/Sundrel/Importers/Corvelle/ShortName=" + shortName + "\n");
  ASSERT_TRUE(table.loaded());
  std::vector<std::uint8_t> record;
  ASSERT_EQ(host_.GetFormat(plugin(), 0, &record), 0);
  // 255 bytes would split a two-byte character: 254 bytes and the 0.
  EXPECT_EQ(FieldText(record, layout::kFormatName), longName.substr(0, 254));
  EXPECT_EQ(record[layout::kFormatName + 254], 0);
  EXPECT_EQ(record[layout::kFormatName + 255], layout::kCanary);
  EXPECT_EQ(FieldText(record, layout::kFormatShortName), shortName.substr(0, 31));
  EXPECT_EQ(record[layout::kFormatShortName + 31], 0);
  // The fields do not run into one another.
  EXPECT_EQ(record[300], 't');
}

// After shutdown there is no module object to load the extension list with; the rest of the
// record is still written and the selector still succeeds.
TEST(Registration, AfterShutdownTheExtensionListIsLeftUnwritten) {
  std::string error;
  auto plugin = host::PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(plugin, nullptr) << error;
  host::SimulatedHost host;
  ASSERT_EQ(host.Call(*plugin, 1, 0, 0), 0);
  std::vector<std::uint8_t> record;
  ASSERT_EQ(host.GetFormat(*plugin, 0, &record), 0);
  EXPECT_EQ(FieldText(record, layout::kFormatName), "TIFF image file");
  EXPECT_EQ(record[4], 0x10);
  for (std::size_t i = 300; i < 310; ++i) EXPECT_EQ(record[i], layout::kCanary) << i;
}

}  // namespace
}  // namespace corvelle::testing
