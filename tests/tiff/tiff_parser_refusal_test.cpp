// Files the parser refuses (refusal_cases.h), with their result codes, and which fault wins when a
// file has several.
#include <functional>
#include <ostream>
#include <string>

#include "parser_fixture.h"
#include "refusal_cases.h"

namespace corvelle::testing {
namespace {

// Builds on ParserTest so that the table test and the plain TEST_F tests below share one fixture;
// the second base supplies GetParam.
class ParserRefusals : public ParserTest, public ::testing::WithParamInterface<RefusalCase> {};

// In either byte order, and whichever way the file object reports a read that the end of the
// file cuts short (the rows that read past the end must fail under both).
TEST_P(ParserRefusals, InEitherByteOrderAndShortReadConvention) {
  for (const ShortReads convention : kBothShortReadConventions) {
    // The convention is set through a free function and not on the builder, so it has to be in
    // place before Parse runs.
    Kavo::testing::SetShortReads(convention);
    for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      // Names the combination in any failure message, since all four run inside one test.
      SCOPED_TRACE(std::string(order == ByteOrder::kLittle ? "II" : "MM") + ", short reads " +
                   ShortReadsName(convention));
      // A new builder for each combination: rows append a directory, and a reused builder would
      // collect one from each pass.
      TiffBuilder builder(order);
      GetParam().build(builder);
      const ParseOutcome outcome = Parse(builder.Build());
      // EXPECT and not ASSERT, so a failure in one combination doesn't hide the results of the
      // others.
      EXPECT_EQ(outcome.result, GetParam().expected);
      // Holds even for faults found late, such as a bad strip table after size, encoding and depth
      // have passed: a refusal must not come with a record.
      EXPECT_FALSE(outcome.hasRecord);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ParserRefusals, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The same directories without their fault parse, so each row above fails for its own reason.
TEST_F(ParserTest, TheValidBaseOfTheTableParses) {
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    TiffBuilder builder(order);
    // An empty extra leaves exactly the base that the Valid rows start from.
    Valid([](Directory&) {})(builder);
    EXPECT_EQ(ParseOk(builder.Build()).record().width, 4);
  }
}

// Only a palette index of 16 bits is refused: 8 and 4-bit palettes, 16-bit grey, and 16-bit
// samples that photometric 3 calls a palette but that come three to a pixel, all open.
TEST_F(ParserTest, OnlyASixteenBitPaletteIndexIsRefusedForItsDepth) {
  struct Layout {
    std::uint64_t samples, bits, photometric;
  };
  // Layout{3, 16, 3} has the same bits and photometric as the refused PaletteIndex16Bits row and
  // differs only in its samples, so the refusal has to look at all three values.
  for (const Layout& l : {Layout{1, 8, 3}, Layout{1, 4, 3}, Layout{1, 16, 1}, Layout{1, 16, 0},
                          Layout{3, 16, 3}, Layout{4, 16, 3}}) {
    SCOPED_TRACE("samples " + std::to_string(l.samples) + ", bits " + std::to_string(l.bits) +
                 ", photometric " + std::to_string(l.photometric));
    TiffBuilder builder;
    // Writes one bits value per sample, for example 16, 16, 16 for three samples, which keeps the
    // count valid. Capturing l by reference is fine because the function runs before this
    // statement ends.
    Valid([&](Directory& d) {
      d.Add(kTagSamplesPerPixel, kShort, {l.samples})
          .Add(kTagBitsPerSample, kShort, std::vector<std::uint64_t>(l.samples, l.bits))
          .Add(kTagPhotometric, kShort, {l.photometric});
    })(builder);
    // The record keeps the depth of one sample, not of a whole pixel: 16 for three 16-bit samples,
    // not 48.
    EXPECT_EQ(ParseOk(builder.Build()).record().bitsPerSample, l.bits);
  }
}

}  // namespace
}  // namespace corvelle::testing
