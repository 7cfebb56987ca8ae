// ColorMap: planes of count / 3 values reduced to 8 bits: values of 0 to 255 kept as they are,
// the high byte of every value when any value is above 255, and high bytes from a second pass
// when every low byte is zero; maps larger than the record's 256 entries per plane keep their
// first 256, and only those decide.
#include <functional>
#include <ostream>
#include <string>

#include "parser_fixture.h"

namespace corvelle::testing {
namespace {

struct ColorMapCase {
  const char* name;
  std::uint32_t count;
  std::function<std::uint16_t(std::uint32_t index)> value;  // the map's value at `index`
  // The palette byte expected for entry i of plane p (0 red, 1 green, 2 blue).
  std::function<std::uint8_t(std::uint32_t plane, std::uint32_t i)> expected;
};

void PrintTo(const ColorMapCase& c, std::ostream* os) { *os << c.name; }

const ColorMapCase kCases[] = {
    {"Values48FillEntries0To15", 48,
     [](std::uint32_t k) { return static_cast<std::uint16_t>(k + 1); },
     [](std::uint32_t p, std::uint32_t i) -> std::uint8_t {
       return i < 16 ? static_cast<std::uint8_t>(p * 16 + i + 1) : 0;
     }},
    {"Values767FillEntries0To254", 767,
     [](std::uint32_t k) { return static_cast<std::uint16_t>(k < 765 ? k % 200 + 1 : 0xABCD); },
     [](std::uint32_t p, std::uint32_t i) -> std::uint8_t {
       return i < 255 ? static_cast<std::uint8_t>((p * 255 + i) % 200 + 1) : 0;
     }},
    // Were the two values after the planes read, 0xFFFF would turn the map to high bytes.
    {"RemainderOfTwoIsNotRead", 770,
     [](std::uint32_t k) { return static_cast<std::uint16_t>(k < 768 ? k & 0xFF : 0xFFFF); },
     [](std::uint32_t, std::uint32_t i) { return static_cast<std::uint8_t>(i); }},
    {"MultiplesOf256GiveHighBytes", 768,
     [](std::uint32_t k) { return static_cast<std::uint16_t>((255 - k % 256) << 8); },
     [](std::uint32_t, std::uint32_t i) { return static_cast<std::uint8_t>(255 - i); }},
    {"EqualBytesGiveThatByte", 768,
     [](std::uint32_t k) { return static_cast<std::uint16_t>((k % 256) * 0x0101); },
     [](std::uint32_t, std::uint32_t i) { return static_cast<std::uint8_t>(i); }},
    // Full 16-bit precision: the low bytes are noise (7408, a red of 28.8 / 255, gives 28).
    {"Full16BitValuesGiveHighBytes", 768,
     [](std::uint32_t k) {
       return static_cast<std::uint16_t>(k == 0 ? 7408 : (k % 256) << 8 | ((k * 37 + 11) & 0xFF));
     },
     [](std::uint32_t p, std::uint32_t i) {
       return static_cast<std::uint8_t>(p == 0 && i == 0 ? 28 : i);
     }},
    {"EightBitValuesKeptAsTheyAre", 768,
     [](std::uint32_t k) { return static_cast<std::uint16_t>(k / 3); },
     [](std::uint32_t p, std::uint32_t i) { return static_cast<std::uint8_t>((p * 256 + i) / 3); }},
    // One value of 256 among 8-bit values makes it a 16-bit map: every value gives its high byte.
    {"OneValueAbove255GivesEveryHighByte", 768,
     [](std::uint32_t k) { return static_cast<std::uint16_t>(k == 700 ? 0x0100 : k % 256); },
     [](std::uint32_t p, std::uint32_t i) -> std::uint8_t { return p * 256 + i == 700 ? 1 : 0; }},
    {"OneLowByteAmongMultiplesOf256GivesHighBytes", 768,
     [](std::uint32_t k) { return static_cast<std::uint16_t>(k == 700 ? 0x0001 : 0xFF00); },
     [](std::uint32_t p, std::uint32_t i) -> std::uint8_t { return p * 256 + i == 700 ? 0 : 255; }},
    {"AllZeroStaysZero", 768, [](std::uint32_t) { return std::uint16_t{0}; },
     [](std::uint32_t, std::uint32_t) { return std::uint8_t{0}; }},
    {"LargerMapKeepsFirst256OfEachPlane", 900,
     [](std::uint32_t k) { return static_cast<std::uint16_t>(k % 251 + 1); },
     [](std::uint32_t p, std::uint32_t i) {
       return static_cast<std::uint8_t>((p * 300 + i) % 251 + 1);
     }},
    // Only the values kept decide: those past entry 255 of a plane are never read.
    {"LargerMapIsJudgedByTheValuesKept", 900,
     [](std::uint32_t k) { return static_cast<std::uint16_t>(k % 300 < 256 ? k % 300 : 0xFFFF); },
     [](std::uint32_t, std::uint32_t i) { return static_cast<std::uint8_t>(i); }},
    {"Full16BitMapOf65536PerPlane", 3 * 65536,
     [](std::uint32_t k) { return static_cast<std::uint16_t>((k * 5 + k / 65536) << 8); },
     [](std::uint32_t p, std::uint32_t i) { return static_cast<std::uint8_t>(i * 5 + p); }},
    {"FewerThanThreeValuesStoreNothing", 2, [](std::uint32_t) { return std::uint16_t{0x4242}; },
     [](std::uint32_t, std::uint32_t) { return std::uint8_t{0}; }},
};

class ColorMaps : public ParserTest, public ::testing::WithParamInterface<ColorMapCase> {};

TEST_P(ColorMaps, ReduceToEightBitPlanes) {
  const ColorMapCase& c = GetParam();
  std::vector<std::uint64_t> values(c.count);
  for (std::uint32_t k = 0; k < c.count; ++k) values[k] = c.value(k);
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    SCOPED_TRACE(order == ByteOrder::kLittle ? "II" : "MM");
    TiffBuilder builder(order);
    AddOneStrip(AddSize(builder.AddDirectory()))
        .Add(kTagPhotometric, kShort, {3})
        .Add(kTagColorMap, kShort, values);
    const ParseOutcome out = ParseOk(builder.Build());
    for (std::uint32_t p = 0; p < 3; ++p) {
      for (std::uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(out.record().palette[p * 256 + i], c.expected(p, i))
            << "plane " << p << " entry " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ColorMaps, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The high bytes of a map whose low bytes are all zero come from a second pass over the map in
// the file; those of a map with low bytes come from the first.
TEST_F(ParserTest, ColorMapWithZeroLowBytesIsReadTwice) {
  auto seeksFor = [this](std::uint16_t value) {
    TiffBuilder builder;
    AddOneStrip(AddSize(builder.AddDirectory()))
        .Add(kTagColorMap, kShort, std::vector<std::uint64_t>(768, value));
    const Bytes file = builder.Build();
    const std::int64_t before = Kavo::testing::SeekCalls();
    EXPECT_EQ(Parse(file).result, kImportOk);
    return Kavo::testing::SeekCalls() - before;
  };
  EXPECT_EQ(seeksFor(0x1200), seeksFor(0x0012) + 1);
  EXPECT_EQ(seeksFor(0x0000), seeksFor(0x0012) + 1);
  EXPECT_EQ(seeksFor(0x1234), seeksFor(0x0012));
}

TEST_F(ParserTest, ColorMapWithoutOtherPlanesInTheFileFailsToRead) {
  // A map of 3 x 300 values whose green and blue planes would lie past the end of the file.
  TiffBuilder builder;
  AddOneStrip(AddSize(builder.AddDirectory()))
      .Add(kTagColorMap, kShort, std::vector<std::uint64_t>(300, 7))
      .WithCount(900);
  EXPECT_EQ(Parse(builder.Build()).result, kImportFileReadFailed);
}

}  // namespace
}  // namespace corvelle::testing
