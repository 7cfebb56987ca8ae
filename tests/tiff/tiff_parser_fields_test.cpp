// What the parser stores: the record's fields, the strip table in its type and count forms,
// derived byte counts, depths, RowsPerStrip, defaults, and the block sizes.
#include <ostream>
#include <string>

#include "parser_fixture.h"

namespace corvelle::testing {
namespace {

using tiff::StripEntry;

// The expected rowBytes is 5 pixels of 3 samples at 8 bits, or 15 bytes. The strip's byte count is
// the length of the seven-byte strip given, and its offset of 8 puts the data directly behind the
// TIFF header.
TEST_F(ParserTest, SimpleFileFillsEveryFieldAndClearsTheRest) {
  SimpleImageOptions o;
  o.width = 5;
  o.height = 3;
  o.samplesPerPixel = 3;
  o.photometric = 2;
  o.predictor = 2;
  o.compression = 32773;
  o.strips = {{1, 2, 3, 4, 5, 6, 7}};
  const ParseOutcome out = ParseOk(SimpleImage(o));
  const tiff::TiffImageRecord& r = out.record();
  EXPECT_EQ(out.blockSize, 808u);
  EXPECT_EQ(r.width, 5);
  EXPECT_EQ(r.height, 3);
  EXPECT_EQ(r.rowBytes, 15u);
  EXPECT_EQ(r.rowsPerStrip, 3);
  EXPECT_EQ(r.compression, 32773);
  EXPECT_EQ(r.predictor, 2);
  EXPECT_EQ(r.photometric, 2);
  EXPECT_EQ(r.planarConfiguration, 1);
  EXPECT_EQ(r.bitsPerSample, 8);
  EXPECT_EQ(r.samplesPerPixel, 3);
  EXPECT_EQ(r.byteOrder, 1);
  EXPECT_EQ(r.stripCount, 1);
  EXPECT_EQ(out.strip(0).byteCount, 7u);
  EXPECT_EQ(out.strip(0).offset, 8u);
  // Neither written by the parser nor left as the host's allocation filled them.
  EXPECT_EQ(r.hostIdentifier, 0u);
  EXPECT_EQ(r.reserved, 0);
  // The image has no ColorMap, so all palette bytes must come from the parser's own clearing of
  // the block.
  for (std::uint8_t byte : r.palette) ASSERT_EQ(byte, 0);
}

// The same image is parsed in both orders and the two blocks are compared whole, so a 16-bit or
// 32-bit value left unswapped anywhere in the head, the palette or the strip table shows up. Seven
// rows at two per strip give four strips (2 + 2 + 2 + 1), enough to put the strip arrays outside
// the value field and to move the record to a larger block.
TEST_F(ParserTest, BigEndianRecordDiffersOnlyInByteOrder) {
  SimpleImageOptions o;
  o.width = 300;
  o.height = 7;
  o.bitsPerSample = 8;
  o.rowsPerStrip = 2;
  o.stripTagType = kShort;
  o.photometric = 3;
  o.samplesPerPixel = 1;
  // The largest value is 767 * 83 + 7 = 63668, so the cast loses nothing. Most values are above
  // 255, which makes the palette hold high bytes, and a swapped read would give different ones.
  for (int i = 0; i < 3 * 256; ++i) o.colormap.push_back(static_cast<std::uint16_t>(i * 83 + 7));
  o.byteOrder = ByteOrder::kLittle;
  ParseOutcome little = ParseOk(SimpleImage(o));
  o.byteOrder = ByteOrder::kBig;
  const ParseOutcome big = ParseOk(SimpleImage(o));
  EXPECT_EQ(little.record().byteOrder, 1);
  EXPECT_EQ(big.record().byteOrder, 2);
  EXPECT_EQ(little.record().stripCount, 4);
  // Patching the one field that should differ lets the comparison below cover everything else,
  // including the block size and the strip offsets.
  little.block[26] = 2;  // byteOrder
  EXPECT_EQ(little.block, big.block);
}

// StripOffsets and StripByteCounts in every type and count form.
struct StripFormCase {
  const char* name;
  std::uint16_t type;
  // The number of offsets also sets the image height and the expected stripCount, because the test
  // stores one row per strip.
  std::vector<std::uint64_t> offsets;
};

void PrintTo(const StripFormCase& c, std::ostream* os) { *os << c.name; }

class StripForms : public ParserTest, public ::testing::WithParamInterface<StripFormCase> {};

// The byte counts start at 100 and use the same type as the offsets, so both tags go through the
// same form. They differ from the offset at the same index, which exposes a mix-up of the two
// columns. No strip data is written: offsets such as 0xFFFFFFF0 lie far past the end of these
// small files, and the parser must still store them unchanged.
TEST_P(StripForms, OffsetsAndCountsAreRead) {
  const StripFormCase& c = GetParam();
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    SCOPED_TRACE(order == ByteOrder::kLittle ? "II" : "MM");
    std::vector<std::uint64_t> counts;
    for (std::size_t i = 0; i < c.offsets.size(); ++i) counts.push_back(100 + i);
    TiffBuilder builder(order);
    AddSize(builder.AddDirectory(), 4, static_cast<std::uint64_t>(c.offsets.size()))
        .Add(kTagRowsPerStrip, kShort, {1})
        .Add(kTagStripOffsets, c.type, c.offsets)
        .Add(kTagStripByteCounts, c.type, counts);
    const ParseOutcome out = ParseOk(builder.Build());
    ASSERT_EQ(out.record().stripCount, static_cast<std::int16_t>(c.offsets.size()));
    for (std::size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_EQ(out.strip(i).offset, c.offsets[i]) << i;
      EXPECT_EQ(out.strip(i).byteCount, counts[i]) << i;
    }
  }
}

// The value field holds four bytes, so two SHORTs or one LONG fit in it, while three SHORTs (6
// bytes) or two LONGs (8 bytes) are stored elsewhere and reached by an offset. The values 40000,
// 65535 and 0x80000000 have their top bit set and would come out wrong if they were sign-extended.
INSTANTIATE_TEST_SUITE_P(
    Table, StripForms,
    ::testing::Values(StripFormCase{"ShortOneInline", kShort, {40000}},
                      StripFormCase{"ShortTwoInline", kShort, {8, 65535}},
                      StripFormCase{"ShortThreeAtOffset", kShort, {8, 40000, 9}},
                      StripFormCase{"LongOneInline", kLong, {0xFFFFFFF0}},
                      StripFormCase{"LongTwoAtOffset", kLong, {8, 0x80000000}},
                      StripFormCase{"LongFiveAtOffset", kLong, {8, 20, 30, 40, 50}}),
    [](const auto& test) { return std::string(test.param.name); });

// Two SHORTs fill the value field exactly, which is the largest inline case. In big-endian order
// the second one sits in the last two bytes, so the check of strip 1 covers its position as well
// as its byte order.
TEST_F(ParserTest, TwoShortStripsAreReadFromTheValueFieldWithoutASeek) {
  TiffBuilder builder(ByteOrder::kBig);
  AddSize(builder.AddDirectory(), 4, 2)
      .Add(kTagStripOffsets, kShort, {8, 40000})
      .Add(kTagStripByteCounts, kShort, {4, 4});
  const Bytes file = builder.Build();
  // Taken after the file is built, so that the difference covers just the one parse below.
  const std::int64_t seeks = Kavo::testing::SeekCalls();
  const ParseOutcome out = ParseOk(file);
  EXPECT_EQ(Kavo::testing::SeekCalls() - seeks, 2) << "only the header and the directory";
  EXPECT_EQ(out.strip(1).offset, 40000u);
}

// The first count alone decides for the whole table. When it is zero, the later 500s are dropped
// and all three counts are derived; when it is 7, the zero in the middle stays as it is. A derived
// count is the distance to the next offset, 1008 - 8 = 1000, and the last one runs to the end of
// the file, 2500 - 2008 = 492.
TEST_F(ParserTest, ByteCountsAreDerivedWhenTheFirstIsMissingOrZero) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> counts;  // empty: no StripByteCounts
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"NoByteCounts", {}, {1000, 1000, 492}},
      {"FirstZero", {0, 500, 500}, {1000, 1000, 492}},
      {"FirstGivenKeepsAll", {7, 0, 3}, {7, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder builder;
    Directory& d = AddSize(builder.AddDirectory(), 4, 3).Add(kTagRowsPerStrip, kShort, {1});
    d.Add(kTagStripOffsets, kShort, {8, 1008, 2008});
    if (!c.counts.empty()) d.Add(kTagStripByteCounts, kLong, c.counts);
    // The last derived count depends on the file size, so the padding is part of the expected
    // result.
    builder.PadTo(2500);
    const Bytes file = builder.Build();
    ASSERT_EQ(file.size(), 2500u);
    const ParseOutcome out = ParseOk(file);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(out.strip(i).byteCount, c.expected[i]) << i;
  }
}

TEST_F(ParserTest, DerivedByteCountsUseUnsigned32BitDifferences) {
  // Offsets out of order: the difference wraps; the last strip runs to the end of the file.
  TiffBuilder builder;
  AddSize(builder.AddDirectory(), 4, 2).Add(kTagStripOffsets, kLong, {100, 40});
  builder.PadTo(150);
  const ParseOutcome out = ParseOk(builder.Build());
  // The difference of -60 is kept as 2^32 - 60, neither clamped to zero nor refused. Code that
  // uses a derived count must therefore expect values far larger than the file.
  EXPECT_EQ(out.strip(0).byteCount, 0xFFFFFFC4u);  // 40 - 100
  // The end of the file less the last offset, 150 - 40.
  EXPECT_EQ(out.strip(1).byteCount, 110u);
}

// The byte counts come first here, so either tag must be able to set up the strip table, and the
// tag that follows must fill in its own column without clearing the other. The second StripOffsets
// also changes type from LONG to SHORT: a repeat has to agree in count, not in type.
TEST_F(ParserTest, StripTagsInAnyOrderAndRepeatedWithTheSameCount) {
  TiffBuilder builder;
  AddSize(builder.AddDirectory(), 4, 2)
      .Add(kTagStripByteCounts, kShort, {5, 6})
      .Add(kTagStripOffsets, kLong, {1, 2})
      .Add(kTagStripOffsets, kShort, {30, 40});  // overwrites the offsets, keeps the counts
  builder.PadTo(100);
  const ParseOutcome out = ParseOk(builder.Build());
  EXPECT_EQ(out.strip(0).offset, 30u);
  EXPECT_EQ(out.strip(1).offset, 40u);
  EXPECT_EQ(out.strip(0).byteCount, 5u);
  EXPECT_EQ(out.strip(1).byteCount, 6u);
}

// A block of 808 bytes is the 800-byte head plus room for one strip entry. That entry exists even
// when no strips are asked for, and it must read as zero, not as whatever the host's allocation
// held.
TEST_F(ParserTest, WithoutStripsTheStripTagsAreSkipped) {
  TiffBuilder builder;
  AddSize(builder.AddDirectory())
      .Add(kTagStripOffsets, kShort, {0})  // refused or bad if it were read
      .Raw(kTagStripByteCounts, kByte, 99999, 0xFFFFFFFF);
  const ParseOutcome out = ParseOk(builder.Build(), false);
  EXPECT_EQ(out.blockSize, 808u);
  EXPECT_EQ(out.record().stripCount, 0);
  EXPECT_EQ(out.strip(0).offset, 0u);
  EXPECT_EQ(out.strip(0).byteCount, 0u);
}

// The block sizes follow from the 800-byte head: 808, 816, 840 and, for 32767 strips, 262936
// bytes. 32767 is the largest count that a signed 16-bit stripCount can hold. The last entry is
// the one checked, as it would be the first to go missing if the larger block were sized or filled
// one strip short.
TEST_F(ParserTest, ManyStripsEndInABlockOf800PlusEightPerStrip) {
  for (const std::size_t strips : {1u, 2u, 5u, 32767u}) {
    SCOPED_TRACE(strips);
    std::vector<std::uint64_t> offsets(strips), counts(strips);
    for (std::size_t i = 0; i < strips; ++i) {
      offsets[i] = 8 + i;
      counts[i] = 1;
    }
    TiffBuilder builder;
    AddSize(builder.AddDirectory(), 1, strips)
        .Add(kTagRowsPerStrip, kShort, {1})
        .Add(kTagStripOffsets, kLong, offsets)
        .Add(kTagStripByteCounts, kShort, counts);
    const ParseOutcome out = ParseOk(builder.Build());
    EXPECT_EQ(out.blockSize, strips > 1 ? 800 + 8 * strips : 808u);
    EXPECT_EQ(out.record().stripCount, static_cast<std::int16_t>(strips));
    EXPECT_EQ(out.strip(strips - 1).offset, 8 + strips - 1);
    EXPECT_EQ(out.strip(strips - 1).byteCount, 1u);
  }
}

// BitsPerSample as one value or one per sample.
TEST_F(ParserTest, BitsPerSampleArraysOfEqualValuesAreAccepted) {
  struct Case {
    const char* name;
    std::uint16_t type;
    std::vector<std::uint64_t> bits;
    // Written to SamplesPerPixel; the single-value rows show that the number of bit depths need
    // not match it.
    std::uint16_t samples;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {"Three8", kShort, {8, 8, 8}, 3, 8},
      {"Three16", kShort, {16, 16, 16}, 3, 16},
      {"Four8", kShort, {8, 8, 8, 8}, 4, 8},
      {"OneValueForThreeSamples", kShort, {16}, 3, 16},
      {"FourBitsOneSample", kShort, {4}, 1, 4},
      // Read as SHORTs whatever the type says: two LONGs' bytes hold four SHORTs.
      {"LongTypeReadAsShorts", kLong, {0x00080008, 0x00080008}, 3, 8},
  };
  for (const Case& c : cases) {
    for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      SCOPED_TRACE(std::string(c.name) + (order == ByteOrder::kLittle ? " II" : " MM"));
      TiffBuilder builder(order);
      Directory& d = AddOneStrip(AddSize(builder.AddDirectory()));
      d.Add(kTagBitsPerSample, c.type, c.bits);
      // The two LONGs supply eight bytes, and the count is restated as three to match the samples,
      // so the first six bytes are read as 8, 8, 8. Both halves of 0x00080008 are equal, which
      // gives the same SHORTs in either byte order.
      if (c.type == kLong) d.WithCount(3);
      // Added after BitsPerSample, so the parser meets the array of depths before it knows how
      // many samples there are.
      d.Add(kTagSamplesPerPixel, kShort, {c.samples});
      EXPECT_EQ(ParseOk(builder.Build()).record().bitsPerSample, c.expected);
    }
  }
}

// A row is width * bits * samples rounded up to whole bytes: 9 bits take 2 bytes, 3 pixels of 4
// bits are 12 bits and also take 2, and 65534 single bits take 8192. Rounding is per row, not per
// sample, as 1 x 1 x 3 gives 1 byte. The wide rows, such as 65534 * 64 / 8 = 524272, do not fit in
// 16 bits.
TEST_F(ParserTest, AcceptedDepthsAndTheirRowBytes) {
  struct Case {
    std::uint32_t width;
    std::uint16_t bits;
    std::uint16_t samples;
    std::uint32_t rowBytes;
  };
  const Case cases[] = {{9, 1, 1, 2},          {3, 4, 1, 2},           {100, 16, 4, 800},
                        {40000, 8, 3, 120000}, {1, 1, 3, 1},           {7, 8, 1, 7},
                        {0, 16, 3, 0},         {65534, 16, 4, 524272}, {65534, 1, 1, 8192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.bits << " x " << c.samples);
    TiffBuilder builder;
    AddOneStrip(AddSize(builder.AddDirectory(), c.width, 1))
        .Add(kTagBitsPerSample, kShort, {c.bits})
        .Add(kTagSamplesPerPixel, kShort, {c.samples});
    EXPECT_EQ(ParseOk(builder.Build()).record().rowBytes, c.rowBytes);
  }
}

// A LONG too wide for the 16-bit field is stored as 65535. Cutting it to its low half instead
// would turn 70000 into 4464, and 65536 into 0, which would then be replaced by the height. A
// missing or zero value takes the image height, so a record can still hold a rowsPerStrip of 0
// when the height is 0, and code that divides by it must allow for that.
TEST_F(ParserTest, RowsPerStripAsStoredOrDefaulted) {
  struct Case {
    const char* name;
    std::uint16_t type;  // 0: no RowsPerStrip
    std::uint64_t value;
    std::uint16_t height;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {"LongAllOnes", kLong, 4294967295u, 20, 65535},
      {"Long70000", kLong, 70000, 20, 65535},
      {"Long65536", kLong, 65536, 20, 65535},
      {"Long65535", kLong, 65535, 20, 65535},
      {"Long16", kLong, 16, 20, 16},
      {"Short3", kShort, 3, 20, 3},
      {"Missing", 0, 0, 20, 20},
      {"Zero", kShort, 0, 20, 20},
      {"MissingWithHeight0", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
      SCOPED_TRACE(std::string(c.name) + (order == ByteOrder::kLittle ? " II" : " MM"));
      TiffBuilder builder(order);
      Directory& d = AddOneStrip(AddSize(builder.AddDirectory(), 4, c.height));
      if (c.type != 0) d.Add(kTagRowsPerStrip, c.type, {c.value});
      EXPECT_EQ(ParseOk(builder.Build()).record().rowsPerStrip, c.expected);
    }
  }
}

// Width and height are accepted as SHORT or LONG, and an empty image is not an error. The strip
// tags precede the sizes in this directory, so the parser must not need the height to read them.
TEST_F(ParserTest, SizesUpTo65534AndZeroAreKept) {
  struct Case {
    std::uint16_t type;
    std::uint64_t width, height;
  };
  for (const Case c : {Case{kLong, 65534, 1}, Case{kShort, 0, 0}, Case{kLong, 1, 65534}}) {
    TiffBuilder builder(ByteOrder::kBig);
    AddOneStrip(builder.AddDirectory())
        .Add(kTagImageWidth, c.type, {c.width})
        .Add(kTagImageLength, c.type, {c.height});
    const ParseOutcome out = ParseOk(builder.Build());
    EXPECT_EQ(out.record().width, c.width);
    EXPECT_EQ(out.record().height, c.height);
  }
}

TEST_F(ParserTest, ZeroCompressionAndPlanarConfigurationMeanTheDefault) {
  TiffBuilder builder;
  AddOneStrip(AddSize(builder.AddDirectory()))
      .Add(kTagCompression, kShort, {0})
      .Add(kTagPlanarConfiguration, kShort, {0});
  const ParseOutcome out = ParseOk(builder.Build());
  EXPECT_EQ(out.record().compression, 1);
  EXPECT_EQ(out.record().planarConfiguration, 1);
}

// All eight pairs are tried, so predictor 2 is stored with each compression, including 1.
// Photometric 3 is accepted here without a ColorMap.
TEST_F(ParserTest, SupportedEncodingsAreStored) {
  for (const std::uint64_t compression : {1u, 2u, 5u, 32773u}) {
    for (const std::uint64_t predictor : {1u, 2u}) {
      TiffBuilder builder;
      AddOneStrip(AddSize(builder.AddDirectory()))
          .Add(kTagCompression, kShort, {compression})
          .Add(kTagPredictor, kShort, {predictor})
          .Add(kTagPhotometric, kShort, {3});
      const ParseOutcome out = ParseOk(builder.Build());
      EXPECT_EQ(out.record().compression, compression);
      EXPECT_EQ(out.record().predictor, predictor);
      EXPECT_EQ(out.record().photometric, 3);
    }
  }
}

// The extra entries go ahead of the real ones in the same directory, so the width of 77 must give
// way to the later 9. Comparing whole blocks also covers the strip offset, which means the added
// entries must not move the strip data within the file.
TEST_F(ParserTest, LaterEntriesOverwriteAndOtherTagsChangeNothing) {
  auto build = [](bool extras) {
    TiffBuilder builder(ByteOrder::kBig);
    Directory& d = builder.AddDirectory();
    if (extras) {
      // Unsorted, unknown and ignored tags with types and counts the parser would refuse.
      d.Raw(kTagSampleFormat, 0, 0xFFFFFFFF, 0xFFFFFFFF)
          .Add(kTagImageWidth, kShort, {77})
          .Raw(kTagFillOrder, kDouble, 3, 0xFFFFFFF0)
          .Raw(kTagOrientation, kLong, 9, 0)
          .Raw(kTagExtraSamples, kAscii, 0, 1)
          .AddAscii(kTagSoftware, "Corvelle test")
          .Add(kTagXResolution, kRational, {72, 1})
          .Raw(1, kShort, 1, 0)
          .Raw(65535, 0, 0, 0);
    }
    AddOneStrip(AddSize(d, 9, 2));
    return builder.Build();
  };
  const ParseOutcome plain = ParseOk(build(false));
  const ParseOutcome extras = ParseOk(build(true));
  EXPECT_EQ(plain.record().width, 9);
  EXPECT_EQ(plain.block, extras.block);
}

// The second directory sets a different width, height, compression and depth, so reading any of it
// would show. The expected compression of 1 is the default, since the first directory has no such
// tag.
TEST_F(ParserTest, OnlyTheFirstDirectoryIsRead) {
  TiffBuilder builder;
  AddOneStrip(AddSize(builder.AddDirectory(), 6, 5));
  Directory& second = builder.AddDirectory();
  AddSize(second, 100, 100).Add(kTagCompression, kShort, {7}).Add(kTagBitsPerSample, kShort, {3});
  const ParseOutcome out = ParseOk(builder.Build());
  EXPECT_EQ(out.record().width, 6);
  EXPECT_EQ(out.record().compression, 1);

  TiffBuilder dangling;  // a next-directory offset far past the end is never followed
  AddOneStrip(AddSize(dangling.AddDirectory())).SetNextOffset(0xFFFFFFFF);
  EXPECT_EQ(ParseOk(dangling.Build()).record().width, 4);
}

}  // namespace
}  // namespace corvelle::testing
