// The single-number value readers: which types and counts they accept, and how the value field
// is read in each byte order (a SHORT from its first two bytes, a LONG from all four).
#include "tiff/tiff_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace corvelle::tiff {
namespace {

// One row feeds the same value bytes to both readers, with ReadEntryShortOrLong run once per
// WideLong mode. A refusal is written as kUnchanged in the value columns. The saturating run has
// no accept column of its own: its expected return is read off saturatedValue.
struct ReaderCase {
  const char* name;
  bool bigEndian;
  std::uint16_t type;
  std::uint32_t count;
  std::array<std::uint8_t, 4> value;
  bool shortOrLongAccepts;  // ReadEntryShortOrLong, refusing wide LONGs
  std::uint16_t shortOrLongValue;
  std::uint16_t saturatedValue;  // ReadEntryShortOrLong, saturating wide LONGs
  bool shortAccepts;             // ReadEntryShort
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Preloaded into the field before each call, so that a refusing reader is seen to leave it alone.
// No row may expect 0xEEEE as a real result, since the test would take it for a refusal.
constexpr std::uint16_t kUnchanged = 0xEEEE;

// The 0xFF bytes after the first two rows' SHORTs would show up if a reader took more than two
// bytes. The limit lies between two rows: 0, 0, FF, FF is 65535 and passes in both modes, while 0,
// 1, 0, 0 is 65536, refused in one mode and stored as 65535 in the other.
const ReaderCase kCases[] = {
    {"ShortII", false, kTypeShort, 1, {0x34, 0x12, 0xFF, 0xFF}, true, 0x1234, 0x1234, true},
    {"ShortMM", true, kTypeShort, 1, {0x12, 0x34, 0xFF, 0xFF}, true, 0x1234, 0x1234, true},
    {"LongII", false, kTypeLong, 1, {0x34, 0x12, 0, 0}, true, 0x1234, 0x1234, false},
    {"LongMM", true, kTypeLong, 1, {0, 0, 0x12, 0x34}, true, 0x1234, 0x1234, false},
    {"LongMM65535", true, kTypeLong, 1, {0, 0, 0xFF, 0xFF}, true, 0xFFFF, 0xFFFF, false},
    {"LongMM65536", true, kTypeLong, 1, {0, 1, 0, 0}, false, kUnchanged, 0xFFFF, false},
    {"LongIIAllOnes",
     false,
     kTypeLong,
     1,
     {0xFF, 0xFF, 0xFF, 0xFF},
     false,
     kUnchanged,
     0xFFFF,
     false},
    {"ShortCount0", false, kTypeShort, 0, {1, 0, 0, 0}, false, kUnchanged, kUnchanged, false},
    {"ShortCount2", false, kTypeShort, 2, {1, 0, 2, 0}, false, kUnchanged, kUnchanged, false},
    {"Byte", false, 1, 1, {1, 0, 0, 0}, false, kUnchanged, kUnchanged, false},
    {"SignedShort", false, 8, 1, {1, 0, 0, 0}, false, kUnchanged, kUnchanged, false},
};

class EntryReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(EntryReaders, AcceptAndStore) {
  const ReaderCase& c = GetParam();
  DirectoryEntry entry;
  entry.type = c.type;
  entry.count = c.count;
  entry.value = c.value;
  const FileByteOrder order{c.bigEndian};

  std::uint16_t field = kUnchanged;
  EXPECT_EQ(ReadEntryShortOrLong(entry, &field, order, WideLong::kRefuse), c.shortOrLongAccepts);
  EXPECT_EQ(field, c.shortOrLongValue);
  field = kUnchanged;
  EXPECT_EQ(ReadEntryShortOrLong(entry, &field, order, WideLong::kSaturate),
            c.saturatedValue != kUnchanged);
  EXPECT_EQ(field, c.saturatedValue);
  field = kUnchanged;
  EXPECT_EQ(ReadEntryShort(entry, &field, order), c.shortAccepts);
  // A SHORT gives the same number through either reader, so the first value column serves here
  // too.
  EXPECT_EQ(field, c.shortAccepts ? c.shortOrLongValue : kUnchanged);
}

INSTANTIATE_TEST_SUITE_P(Table, EntryReaders, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DecodeEntry, TagTypeAndCountFollowTheByteOrderAndTheValueFieldStaysRaw) {
  // The count bytes 00 00 03 00 are 0x300, or 768, in big-endian order and 0x00030000 in
  // little-endian order.
  const std::uint8_t mm[12] = {0x01, 0x40, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0xA, 0xB, 0xC, 0xD};
  const DirectoryEntry big = DecodeEntry(mm, FileByteOrder{true});
  EXPECT_EQ(big.tag, 320);
  EXPECT_EQ(big.type, 3);
  EXPECT_EQ(big.count, 768u);
  EXPECT_EQ(big.value, (std::array<std::uint8_t, 4>{0xA, 0xB, 0xC, 0xD}));
  const DirectoryEntry little = DecodeEntry(mm, FileByteOrder{false});
  EXPECT_EQ(little.tag, 0x4001);
  EXPECT_EQ(little.type, 0x0300);
  EXPECT_EQ(little.count, 0x00030000u);
}

}  // namespace
}  // namespace corvelle::tiff
