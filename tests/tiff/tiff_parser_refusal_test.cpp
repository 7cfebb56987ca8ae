// Files the parser refuses, with their result codes, and which fault wins when a file has several.
#include <functional>
#include <ostream>
#include <string>

#include "parser_fixture.h"

namespace corvelle::testing {
namespace {

// One row of the table. The test calls build four times, each time on a fresh TiffBuilder, so it
// must depend on nothing left over from an earlier call. The name becomes part of a GoogleTest
// test name, so it must be unique in the table and hold only letters, digits and underscores.
struct RefusalCase {
  const char* name;
  std::function<void(TiffBuilder&)> build;
  ImportResult expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A directory that parses, with `extra` appended (a later entry overwrites an earlier one).
std::function<void(TiffBuilder&)> Valid(std::function<void(Directory&)> extra) {
  // Captures extra by value because the returned function runs long after Valid has returned.
  return [extra](TiffBuilder& b) {
    Directory& d = b.AddDirectory();
    // Size and strip go in before extra runs, so whatever extra adds comes later in the directory
    // and wins over the base entry with the same tag.
    AddOneStrip(AddSize(d));
    extra(d);
  };
}

// About 15.7 million, still positive as a signed 32-bit value, so a row that uses it fails by
// reading beyond the file and not by a negative offset.
constexpr std::uint32_t kPastEnd = 0x00F00000;  // an offset far beyond every file here

// Rows are grouped by the stage that refuses them. Apart from the precedence rows at the end, a
// row should carry a single fault, or its expected code could come from some other check.
const RefusalCase kCases[] = {
    // Header.
    {"MarkIM",
     [](TiffBuilder& b) {
       // The header rows can't use Valid, whose extra sees only the Directory, while the mark,
       // version and first offset are set on the builder.
       AddOneStrip(AddSize(b.AddDirectory()));
       // The first byte fits the little-endian mark and the second the big-endian one, so a parser
       // that looks at only one of the two bytes would let this through.
       b.SetMark('I', 'M');
     },
     kImportBadFormat},
    {"MarkNone",
     [](TiffBuilder& b) {
       AddOneStrip(AddSize(b.AddDirectory()));
       b.SetMark(0, 0);
     },
     kImportBadFormat},
    {"BigTiffVersion43",
     [](TiffBuilder& b) {
       AddOneStrip(AddSize(b.AddDirectory()));
       // 43 is the version number of BigTIFF; classic TIFF has 42.
       b.SetVersion(43);
     },
     kImportBadFormat},
    {"VersionInTheOtherByteOrder",
     [](TiffBuilder& b) {
       AddOneStrip(AddSize(b.AddDirectory()));
       // 42 is 0x002A, so 0x2A00 is the same two bytes swapped. The parser must read the version
       // in the order the mark announces and not accept either arrangement.
       b.SetVersion(0x2A00);
     },
     kImportBadFormat},
    {"HeaderOnly", [](TiffBuilder& b) { b.SetFirstOffset(8); }, kImportFileReadFailed},
    {"DirectoryPastTheEnd",
     [](TiffBuilder& b) {
       AddOneStrip(AddSize(b.AddDirectory()));
       // The directory itself is sound; only the header's pointer to it leads beyond the end,
       // which makes this a failed read and not a bad format.
       b.SetFirstOffset(kPastEnd);
     },
     kImportFileReadFailed},
    {"EntriesRunPastTheEnd",
     [](TiffBuilder& b) { AddOneStrip(AddSize(b.AddDirectory())).SetEntryCount(65535); },
     kImportFileReadFailed},
    {"EmptyDirectory", [](TiffBuilder& b) { b.AddDirectory(); }, kImportBadFormat},

    // Size.
    {"NoWidth",
     [](TiffBuilder& b) { AddOneStrip(b.AddDirectory().Add(kTagImageLength, kShort, {2})); },
     kImportBadFormat},
    {"NoHeight",
     [](TiffBuilder& b) { AddOneStrip(b.AddDirectory().Add(kTagImageWidth, kShort, {2})); },
     kImportBadFormat},
    {"Width65535", Valid([](Directory& d) { d.Add(kTagImageWidth, kShort, {65535}); }),
     kImportBadFormat},
    {"WidthLong65536", Valid([](Directory& d) { d.Add(kTagImageWidth, kLong, {65536}); }),
     kImportBadFormat},
    {"HeightLong70000", Valid([](Directory& d) { d.Add(kTagImageLength, kLong, {70000}); }),
     kImportBadFormat},
    {"WidthByte", Valid([](Directory& d) { d.Add(kTagImageWidth, kByte, {4}); }), kImportBadFormat},
    {"WidthCount2", Valid([](Directory& d) {
       // Both values are 4, the width the base already has, so only the count can be at fault.
       d.Add(kTagImageWidth, kShort, {4, 4});
     }),
     kImportBadFormat},
    {"HeightCount0", Valid([](Directory& d) { d.Raw(kTagImageLength, kShort, 0, 2); }),
     kImportBadFormat},

    // Entries refused by type or count.
    {"BitsCount2", Valid([](Directory& d) {
       // Refused as an entry, for its count, before depth is considered. TwoSamples below, which
       // changes only the sample count, gets the depth code instead.
       d.Add(kTagBitsPerSample, kShort, {8, 8});
     }),
     kImportBadFormat},
    {"BitsCount5", Valid([](Directory& d) {
       d.Add(kTagBitsPerSample, kShort, {8, 8, 8, 8, 8});
     }),
     kImportBadFormat},
    {"BitsDiffer", Valid([](Directory& d) {
       // Three values are an accepted count, so the odd one out, 16 after two 8s, is what refuses
       // the entry.
       d.Add(kTagBitsPerSample, kShort, {8, 8, 16});
     }),
     kImportBadFormat},
    {"BitsFourthDiffers", Valid([](Directory& d) {
       // The first three agree, so this row fails only if the comparison reaches the fourth value.
       d.Add(kTagBitsPerSample, kShort, {8, 8, 8, 16});
     }),
     kImportBadFormat},
    {"BitsLongCount1", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kLong, {8}); }),
     kImportBadFormat},
    {"BitsArrayPastTheEnd",
     Valid([](Directory& d) { d.Raw(kTagBitsPerSample, kShort, 3, kPastEnd); }),
     kImportFileReadFailed},
    {"CompressionLong", Valid([](Directory& d) { d.Add(kTagCompression, kLong, {1}); }),
     kImportBadFormat},
    {"PhotometricCount2", Valid([](Directory& d) {
       d.Add(kTagPhotometric, kShort, {1, 1});
     }),
     kImportBadFormat},
    {"SamplesLong", Valid([](Directory& d) { d.Add(kTagSamplesPerPixel, kLong, {1}); }),
     kImportBadFormat},
    {"RowsPerStripByte", Valid([](Directory& d) { d.Add(kTagRowsPerStrip, kByte, {1}); }),
     kImportBadFormat},
    {"PlanarLong", Valid([](Directory& d) { d.Add(kTagPlanarConfiguration, kLong, {1}); }),
     kImportBadFormat},
    {"PredictorLong", Valid([](Directory& d) { d.Add(kTagPredictor, kLong, {2}); }),
     kImportBadFormat},
    {"ColorMapLong", Valid([](Directory& d) {
       d.Add(kTagColorMap, kLong, {1, 2, 3});
     }),
     kImportBadFormat},
    {"ColorMapPastTheEnd", Valid([](Directory& d) { d.Raw(kTagColorMap, kShort, 768, kPastEnd); }),
     kImportFileReadFailed},
    {"ColorMapHugeCountPastTheEnd",
     Valid([](Directory& d) { d.Raw(kTagColorMap, kShort, 0xFFFFFFFF, 8); }),
     kImportFileReadFailed},

    // Encoding.
    {"Compression3", Valid([](Directory& d) { d.Add(kTagCompression, kShort, {3}); }),
     kImportUnsupportedEncoding},
    {"Compression4", Valid([](Directory& d) { d.Add(kTagCompression, kShort, {4}); }),
     kImportUnsupportedEncoding},
    {"Compression7", Valid([](Directory& d) { d.Add(kTagCompression, kShort, {7}); }),
     kImportUnsupportedEncoding},
    {"Compression32946", Valid([](Directory& d) { d.Add(kTagCompression, kShort, {32946}); }),
     kImportUnsupportedEncoding},
    {"Predictor0", Valid([](Directory& d) { d.Add(kTagPredictor, kShort, {0}); }),
     kImportUnsupportedEncoding},
    {"Predictor3", Valid([](Directory& d) { d.Add(kTagPredictor, kShort, {3}); }),
     kImportUnsupportedEncoding},
    {"Photometric4", Valid([](Directory& d) { d.Add(kTagPhotometric, kShort, {4}); }),
     kImportUnsupportedEncoding},
    {"PhotometricYCbCr", Valid([](Directory& d) { d.Add(kTagPhotometric, kShort, {6}); }),
     kImportUnsupportedEncoding},
    {"Planar2", Valid([](Directory& d) { d.Add(kTagPlanarConfiguration, kShort, {2}); }),
     kImportUnsupportedEncoding},

    // Depth.
    {"Bits2", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kShort, {2}); }),
     kImportUnsupportedDepth},
    {"Bits12", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kShort, {12}); }),
     kImportUnsupportedDepth},
    {"Bits32", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kShort, {32}); }),
     kImportUnsupportedDepth},
    {"Bits0", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kShort, {0}); }),
     kImportUnsupportedDepth},
    {"Bits4With3Samples", Valid([](Directory& d) {
       // Three equal values pass the entry checks, and 4 bits does open with one sample, so it is
       // the combination of 4 bits and three samples that is refused.
       d.Add(kTagBitsPerSample, kShort, {4, 4, 4}).Add(kTagSamplesPerPixel, kShort, {3});
     }),
     kImportUnsupportedDepth},
    {"TwoSamples", Valid([](Directory& d) { d.Add(kTagSamplesPerPixel, kShort, {2}); }),
     kImportUnsupportedDepth},
    {"FiveSamples", Valid([](Directory& d) { d.Add(kTagSamplesPerPixel, kShort, {5}); }),
     kImportUnsupportedDepth},
    {"ZeroSamples", Valid([](Directory& d) { d.Add(kTagSamplesPerPixel, kShort, {0}); }),
     kImportUnsupportedDepth},
    // A 16-bit palette index: 65536 entries, where the record's palette holds 256.
    {"PaletteIndex16Bits", Valid([](Directory& d) {
       d.Add(kTagBitsPerSample, kShort, {16}).Add(kTagPhotometric, kShort, {3});
     }),
     kImportUnsupportedDepth},

    // Strips.
    {"NoStripTags", [](TiffBuilder& b) { AddSize(b.AddDirectory()); }, kImportBadFormat},
    {"OnlyByteCounts",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Add(kTagStripByteCounts, kLong, {8}); },
     kImportBadFormat},
    {"Tiled",
     [](TiffBuilder& b) {
       // Complete tile tags stand where the strip tags would be. They don't substitute for strips,
       // so the answer is the same as for NoStripTags.
       AddSize(b.AddDirectory())
           .Add(kTagTileWidth, kShort, {16})
           .Add(kTagTileLength, kShort, {16})
           .Add(kTagTileOffsets, kLong, {8})
           .Add(kTagTileByteCounts, kLong, {256});
       // The tile covers bytes 8 to 264, so padding to 300 keeps it inside the file and the
       // refusal can't be put down to missing data.
       b.PadTo(300);
     },
     kImportBadFormat},
    {"FirstOffsetZero",
     [](TiffBuilder& b) {
       AddSize(b.AddDirectory())
           .Add(kTagStripOffsets, kLong, {0})
           .Add(kTagStripByteCounts, kLong, {8});
     },
     kImportBadFormat},
    {"FourOffsetsFiveCounts",
     [](TiffBuilder& b) {
       // Four strips of 8 bytes make up the 32 pixels of a 4 by 8 image at one byte each, so the
       // fifth byte count is the only thing wrong.
       AddSize(b.AddDirectory(), 4, 8)
           .Add(kTagStripOffsets, kLong, {8, 16, 24, 32})
           .Add(kTagStripByteCounts, kLong, {8, 8, 8, 8, 8});
       // The last strip ends at byte 40, well inside the padded file.
       b.PadTo(64);
     },
     kImportBadFormat},
    {"RepeatedOffsetsWithAnotherCount", Valid([](Directory& d) {
       // Replaces only the offsets, now two, while the base's byte counts stay as they were, so
       // the two arrays no longer match in length.
       d.Add(kTagStripOffsets, kShort, {8, 9});
     }),
     kImportBadFormat},
    {"StripCount0",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kLong, 0, 8); },
     kImportBadFormat},
    {"StripCount32768",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kLong, 32768, 8); },
     kImportBadFormat},
    {"StripCountAll32Bits",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kShort, 0xFFFFFFFF, 8); },
     kImportBadFormat},
    {"StripOffsetsByte",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Add(kTagStripOffsets, kByte, {8}); },
     kImportBadFormat},
    {"StripByteCountsRational", Valid([](Directory& d) {
       // A rational is a numerator and a denominator. 8/1 is a whole number, so the refusal rests
       // on the type and not on the value.
       d.Add(kTagStripByteCounts, kRational, {8, 1});
     }),
     kImportBadFormat},
    {"StripOffsetsPastTheEnd",
     [](TiffBuilder& b) {
       // 32767 is one below the count refused in StripCount32768, so the parser goes on to read
       // the array and fails there. The pair of rows pins the limit from both sides.
       AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kLong, 32767, kPastEnd);
     },
     kImportFileReadFailed},
    {"StripOffsetsRunPastTheEnd",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kShort, 32767, 8); },
     kImportFileReadFailed},

    // Precedence: a refused entry or failed read in directory order, then size, encoding
    // (compression, predictor, photometric, planar configuration), depth, strips.
    {"RefusedEntryBeatsCompression", Valid([](Directory& d) {
       // Compression comes first in the directory, yet the refused photometric entry wins, because
       // a compression value is judged only after all entries have been read.
       d.Add(kTagCompression, kShort, {7}).Add(kTagPhotometric, kLong, {1});
     }),
     kImportBadFormat},
    {"FirstRefusalInDirectoryOrderWinsOverALaterReadFault", Valid([](Directory& d) {
       // This row and the next hold the same two faults in opposite order, and the expected code
       // changes with the order.
       d.Add(kTagPhotometric, kLong, {1}).Raw(kTagColorMap, kShort, 768, kPastEnd);
     }),
     kImportBadFormat},
    {"FirstReadFaultInDirectoryOrderWinsOverALaterRefusal", Valid([](Directory& d) {
       d.Raw(kTagColorMap, kShort, 768, kPastEnd).Add(kTagPhotometric, kLong, {1});
     }),
     kImportFileReadFailed},
    {"WideWidthIsRefusedInDirectoryOrder", Valid([](Directory& d) {
       // The width is refused as its entry is read. If that waited for the size check after the
       // directory, the color map's failed read would come first and give kImportFileReadFailed.
       d.Add(kTagImageWidth, kLong, {70000}).Raw(kTagColorMap, kShort, 768, kPastEnd);
     }),
     kImportBadFormat},
    {"MissingSizeBeatsCompression",
     [](TiffBuilder& b) {
       // The height is left out, which is noticed only once the directory has been read, but still
       // ahead of the compression value.
       AddOneStrip(
           b.AddDirectory().Add(kTagImageWidth, kShort, {4}).Add(kTagCompression, kShort, {7}));
     },
     kImportBadFormat},
    {"CompressionBeatsDepthBits12", Valid([](Directory& d) {
       // The depth fault is added first, so the expected encoding code shows that these checks
       // follow a fixed order and not the order of the entries.
       d.Add(kTagBitsPerSample, kShort, {12}).Add(kTagCompression, kShort, {3});
     }),
     kImportUnsupportedEncoding},
    {"PlanarBeatsDepth", Valid([](Directory& d) {
       d.Add(kTagSamplesPerPixel, kShort, {2}).Add(kTagPlanarConfiguration, kShort, {2});
     }),
     kImportUnsupportedEncoding},
    {"EncodingBeatsMissingStrips",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Add(kTagPredictor, kShort, {3}); },
     kImportUnsupportedEncoding},
    {"DepthBeatsMissingStrips",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Add(kTagBitsPerSample, kShort, {2}); },
     kImportUnsupportedDepth},
    {"PlanarBeatsPaletteIndex16Bits", Valid([](Directory& d) {
       // Photometric 3 passes the encoding checks by itself. Planar configuration 2 is the
       // encoding fault here, and it is found before the 16-bit index is refused for its depth.
       d.Add(kTagBitsPerSample, kShort, {16})
           .Add(kTagPhotometric, kShort, {3})
           .Add(kTagPlanarConfiguration, kShort, {2});
     }),
     kImportUnsupportedEncoding},
    {"PaletteIndex16BitsBeatsMissingStrips",
     [](TiffBuilder& b) {
       AddSize(b.AddDirectory())
           .Add(kTagBitsPerSample, kShort, {16})
           .Add(kTagPhotometric, kShort, {3});
     },
     kImportUnsupportedDepth},
    {"DepthBeatsZeroOffset",
     [](TiffBuilder& b) {
       // Five samples is a depth fault and offset 0 a strip fault, which alone gives
       // kImportBadFormat as in FirstOffsetZero.
       AddSize(b.AddDirectory())
           .Add(kTagSamplesPerPixel, kShort, {5})
           .Add(kTagStripOffsets, kLong, {0});
     },
     kImportUnsupportedDepth},
};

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

// Uses the row's name in the test name in place of its index, so a failing row can be found and
// filtered by name.
INSTANTIATE_TEST_SUITE_P(Table, ParserRefusals, ::testing::ValuesIn(kCases),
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
