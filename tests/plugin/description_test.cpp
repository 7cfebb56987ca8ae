// The file description text (selector 12): compression and byte order, localised.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "lunetta/lunetta.h"
#include "plugin_fixture.h"
#include "tiny_tiff.h"

namespace corvelle::testing {
namespace {

// Checks the text built from a record: a line for the compression and a line for the byte order,
// each made of a translatable label and a translatable value. The parameterised cases set the two
// fields in a hand-made record; the other tests cover a call without a record, a record parsed
// from a real file and a loaded translation table. Records are host handles, so a test that
// obtains one has to give it back before PluginTest::TearDown counts those still alive.
struct DescriptionCase {
  const char* name;
  std::uint16_t compression;
  std::uint16_t byteOrder;
  const char* text;
};

// GoogleTest prints each parameter when it registers the tests; without this it would print the
// struct's bytes, padding included (bytes never written, which memcheck reports).
void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.name; }

class Description : public PluginTest, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Description, NamesCompressionAndByteOrder) {
  const DescriptionCase& c = GetParam();
  host::Handle record = MakeRecord(4, 4, 8, 1, c.compression, c.byteOrder);
  std::string text;
  EXPECT_EQ(host_.GetDescription(plugin(), record, &text), 0);
  EXPECT_EQ(text, c.text);
  host_.DisposeHandle(record);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Description,
    ::testing::Values(
        DescriptionCase{"lzw_intel", 5, 1, "Compression = LZW\nByte Ordering = Intel\n"},
        DescriptionCase{"none_motorola", 1, 2,
                        "Compression = Uncompressed\nByte Ordering = Macintosh\n"},
        DescriptionCase{"packbits", 32773, 1, "Compression = PackBits\nByte Ordering = Intel\n"},
        DescriptionCase{"huffman", 2, 2, "Compression = Huffman\nByte Ordering = Macintosh\n"},
        // Any other value reads as uncompressed, any byte order but 1 as Macintosh.
        DescriptionCase{"other_values", 7, 0,
                        "Compression = Uncompressed\nByte Ordering = Macintosh\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PluginTest, DescriptionWithoutRecordFailsAndWritesNothing) {
  std::vector<std::uint8_t> buffer(64, 0xA5);
  std::vector<std::uint8_t> request(32, 0);
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  // The buffer's address goes to byte 20 of the request and everything else, the record included,
  // stays zero. Byte 20 is not aligned for an eight-byte value, hence memcpy.
  std::memcpy(&request[20], &address, 8);
  EXPECT_EQ(host_.Call(plugin(), 12, 0, reinterpret_cast<std::intptr_t>(request.data())), 1);
  // An intact fill in all 64 bytes shows that not even a terminating 0 was written.
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0xA5));
}

TEST_F(PluginTest, DescriptionOfAnOpenedFile) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("corvelle-description-" + ProcessFileTag() + ".tif");
  // The last argument, false, makes the file big-endian, which the text has to report as
  // Macintosh.
  WriteFile(path, TinyGreyTiff(3, 3, 32773, false));
  host::OpenedFile opened = host_.OpenFile(plugin(), path.u16string());
  ASSERT_EQ(opened.result, 0);
  std::string text;
  EXPECT_EQ(host_.GetDescription(plugin(), opened.record, &text), 0);
  EXPECT_EQ(text, "Compression = PackBits\nByte Ordering = Macintosh\n");
  // Dispose closes the file before it is deleted, as Windows can refuse to remove one that is
  // still open.
  EXPECT_EQ(host_.DisposeFile(plugin(), &opened.fileSlot, opened.record), 0);
  std::filesystem::remove(path);
}

TEST_F(PluginTest, DescriptionIsLocalisedAndBounded) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("corvelle-description-de-" + ProcessFileTag() + ".txt");
  std::string longWord;
  for (int i = 0; i < 150; ++i) longWord += "\xE2\x82\xAC";  // 450 bytes of U+20AC
  // Inside a value ^n stands for a newline, while the real newline ends the table entry.
  const std::string table =
      "$$$/Sundrel/Importers/Corvelle/Compression=Kompression = \n"
      "$$$/Sundrel/Importers/Corvelle/LZW=LZW^n\n"
      "$$$/Sundrel/Importers/Corvelle/ByteOrder=Bytefolge = \n"
      "$$$/Sundrel/Importers/Corvelle/Intel=Intel^n\n"
      "$$$/Sundrel/Importers/Corvelle/PackBits=" + longWord + "^n\n";
  WriteFile(path, std::vector<std::uint8_t>(table.begin(), table.end()));
  auto* localizer = Lunetta::config::Localizer::Get();
  ASSERT_TRUE(localizer->LoadTable("de", path.string().c_str()));

  host::Handle record = MakeRecord(4, 4, 8, 1, 5, 1);
  std::string text;
  EXPECT_EQ(host_.GetDescription(plugin(), record, &text), 0);
  EXPECT_EQ(text, "Kompression = LZW\nBytefolge = Intel\n");

  // A translation too long for the host's buffer is cut to 255 bytes and its 0, never inside a
  // character: "Kompression = " is 14 bytes, then 80 whole three-byte characters fit (254).
  record = (host_.DisposeHandle(record), MakeRecord(4, 4, 8, 1, 32773, 1));
  EXPECT_EQ(host_.GetDescription(plugin(), record, &text), 0);
  // The cut falls within the compression name, so its newline and the whole byte order line are
  // missing from the expected text.
  EXPECT_EQ(text, "Kompression = " + longWord.substr(0, 240));
  host_.DisposeHandle(record);

  // The localizer outlives this test; a table left loaded would translate the texts that later
  // tests expect in English.
  localizer->ClearTable();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace corvelle::testing
