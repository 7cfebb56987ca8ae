// The files the parser refuses, one row a kind of refusal, with the result code it gives and the
// field it refuses: the parser's own test and corvelle-host's reason test both read this table.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "facts/result_codes.h"
#include "tiff_builder.h"

namespace corvelle::testing {

// Directory pieces the tests combine. Entries land in the order the calls are made.
inline Directory& AddSize(Directory& d, std::uint64_t width = 4, std::uint64_t height = 2) {
  // The default 4 by 2 size keeps the crafted images tiny. Returning the directory lets a row
  // chain further entries, which then follow the two size entries in directory order.
  return d.Add(kTagImageWidth, kShort, {width}).Add(kTagImageLength, kShort, {height});
}
// Adds the strip data together with the two entries that locate it. The default of 8 bytes covers
// the default size at one byte a pixel: 4 x 2 = 8. Rows about missing or malformed strips leave
// this call out and write their own entries.
inline Directory& AddOneStrip(Directory& d, std::size_t bytes = 8) {
  return d.SetStrips({std::vector<std::uint8_t>(bytes, 0x5A)})
      .AddStripOffsets()
      .AddStripByteCounts();
}

// One refused file: how to build it, the code the parser must return, and the text the reason must
// contain. Several rows share a result code, so the text is what tells one refusal from another,
// as with NoStripTags and Tiled, both kImportBadFormat.
struct RefusalCase {
  const char* name;
  // Fills in the builder it is handed and returns nothing, so one row can be built again by each
  // test that reads the table.
  std::function<void(TiffBuilder&)> build;
  // Truncated or unreachable data gives kImportFileReadFailed, a malformed header or entry
  // kImportBadFormat, and well-formed values outside the supported set one of the two unsupported
  // codes.
  ImportResult expected;
  // What corvelle-host's reason for the refusal must say: the field (and where it matters, its
  // value or count) that the parser refuses.
  const char* field;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name. Without it a
// failing case would be shown as the raw bytes of the struct.
inline void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A directory that parses, with `extra` appended (a later entry overwrites an earlier one).
inline std::function<void(TiffBuilder&)> Valid(std::function<void(Directory&)> extra) {
  // Captures the callback by copy, because the returned function is kept in the table and runs
  // long after the parameter of Valid is gone.
  return [extra](TiffBuilder& b) {
    Directory& d = b.AddDirectory();
    // The good entries go in before the extra ones. A row that repeats a tag, such as ImageWidth,
    // therefore has its own value met last, and the precedence rows can rely on their entries
    // following a complete size and strip.
    AddOneStrip(AddSize(d));
    extra(d);
  };
}

// Equals 15,728,640. Used as a value offset or as the offset of the first directory, it makes the
// read itself fail, which is how rows get kImportFileReadFailed instead of a refusal by type or
// count.
inline constexpr std::uint32_t kPastEnd = 0x00F00000;  // an offset far beyond every file here

// Rows hold std::function objects, so the table cannot be constexpr; inline gives all the sources
// that include this header one shared array. When adding a row, keep everything but the tested
// fault acceptable, or an earlier check may answer in its place. EmptyDirectory shows this: both
// sizes are missing, and the reason names ImageLength.
inline const RefusalCase kRefusalCases[] = {
    // Header.
    {"MarkIM",
     [](TiffBuilder& b) {
       // The header rows start from a directory with size and strip, so that only the header field
       // changed next can cause the refusal.
       AddOneStrip(AddSize(b.AddDirectory()));
       // Each letter occurs in a valid mark, but the pair is neither II nor MM, so checking a
       // single byte would not be enough.
       b.SetMark('I', 'M');
     },
     kImportBadFormat, "starts with"},
    {"MarkNone",
     [](TiffBuilder& b) {
       AddOneStrip(AddSize(b.AddDirectory()));
       b.SetMark(0, 0);
     },
     kImportBadFormat, "starts with"},
    {"BigTiffVersion43",
     [](TiffBuilder& b) {
       AddOneStrip(AddSize(b.AddDirectory()));
       // Classic TIFF has version 42; 43 marks BigTIFF, whose header and directory layout differ.
       b.SetVersion(43);
     },
     kImportBadFormat, "version 43"},
    {"VersionInTheOtherByteOrder",
     [](TiffBuilder& b) {
       AddOneStrip(AddSize(b.AddDirectory()));
       // 42 is 0x002A, and with its two bytes swapped it reads 0x2A00. The version has to be read
       // in the byte order the mark declares, not accepted in either order.
       b.SetVersion(0x2A00);
     },
     kImportBadFormat, "version"},
    {"HeaderOnly", [](TiffBuilder& b) { b.SetFirstOffset(8); }, kImportFileReadFailed,
     "first directory"},
    {"DirectoryPastTheEnd",
     [](TiffBuilder& b) {
       AddOneStrip(AddSize(b.AddDirectory()));
       // The directory exists and is well formed, but the header points elsewhere, so the failure
       // is one of reading and not of format.
       b.SetFirstOffset(kPastEnd);
     },
     kImportFileReadFailed, "first directory"},
    {"EntriesRunPastTheEnd",
     [](TiffBuilder& b) { AddOneStrip(AddSize(b.AddDirectory())).SetEntryCount(65535); },
     kImportFileReadFailed, "first directory"},
    {"EmptyDirectory", [](TiffBuilder& b) { b.AddDirectory(); }, kImportBadFormat,
     "no ImageLength"},

    // Size.
    {"NoWidth",
     [](TiffBuilder& b) { AddOneStrip(b.AddDirectory().Add(kTagImageLength, kShort, {2})); },
     kImportBadFormat, "no ImageWidth"},
    {"NoHeight",
     [](TiffBuilder& b) { AddOneStrip(b.AddDirectory().Add(kTagImageWidth, kShort, {2})); },
     kImportBadFormat, "no ImageLength"},
    {"Width65535", Valid([](Directory& d) { d.Add(kTagImageWidth, kShort, {65535}); }),
     kImportBadFormat, "ImageWidth 65,535"},
    {"WidthLong65536", Valid([](Directory& d) { d.Add(kTagImageWidth, kLong, {65536}); }),
     kImportBadFormat, "ImageWidth 65,536"},
    {"HeightLong70000", Valid([](Directory& d) { d.Add(kTagImageLength, kLong, {70000}); }),
     kImportBadFormat, "ImageLength 70,000"},
    {"WidthByte", Valid([](Directory& d) { d.Add(kTagImageWidth, kByte, {4}); }), kImportBadFormat,
     "ImageWidth has type BYTE"},
    {"WidthCount2", Valid([](Directory& d) {
       // Two SHORT values take 4 bytes and fit inside the entry, so no further read is involved
       // and only the count can be refused.
       d.Add(kTagImageWidth, kShort, {4, 4});
     }),
     kImportBadFormat, "ImageWidth has 2 values"},
    {"HeightCount0", Valid([](Directory& d) { d.Raw(kTagImageLength, kShort, 0, 2); }),
     kImportBadFormat, "ImageLength has 0 values"},

    // Entries refused by type or count.
    {"BitsCount2", Valid([](Directory& d) {
       // Both values are 8 and agree with each other, which leaves the count of 2 as the reason.
       d.Add(kTagBitsPerSample, kShort, {8, 8});
     }),
     kImportBadFormat, "BitsPerSample has 2 values"},
    {"BitsCount5", Valid([](Directory& d) {
       d.Add(kTagBitsPerSample, kShort, {8, 8, 8, 8, 8});
     }),
     kImportBadFormat, "BitsPerSample has 5 values"},
    {"BitsDiffer", Valid([](Directory& d) {
       // A count of 3 is acceptable, so the values get compared. The difference is refused as bad
       // format while entries are read, not later as an unsupported depth.
       d.Add(kTagBitsPerSample, kShort, {8, 8, 16});
     }),
     kImportBadFormat, "BitsPerSample 8, 8, 16"},
    {"BitsFourthDiffers", Valid([](Directory& d) {
       // The first three values agree, so a comparison that stopped after three would miss the 16.
       d.Add(kTagBitsPerSample, kShort, {8, 8, 8, 16});
     }),
     kImportBadFormat, "BitsPerSample 8, 8, 8, 16"},
    {"BitsLongCount1", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kLong, {8}); }),
     kImportBadFormat, "BitsPerSample has type LONG"},
    {"BitsArrayPastTheEnd",
     Valid([](Directory& d) { d.Raw(kTagBitsPerSample, kShort, 3, kPastEnd); }),
     kImportFileReadFailed, "BitsPerSample values"},
    {"CompressionLong", Valid([](Directory& d) { d.Add(kTagCompression, kLong, {1}); }),
     kImportBadFormat, "Compression has type LONG"},
    {"PhotometricCount2", Valid([](Directory& d) {
       d.Add(kTagPhotometric, kShort, {1, 1});
     }),
     kImportBadFormat, "PhotometricInterpretation has 2 values"},
    {"SamplesLong", Valid([](Directory& d) { d.Add(kTagSamplesPerPixel, kLong, {1}); }),
     kImportBadFormat, "SamplesPerPixel has type LONG"},
    {"RowsPerStripByte", Valid([](Directory& d) { d.Add(kTagRowsPerStrip, kByte, {1}); }),
     kImportBadFormat, "RowsPerStrip has type BYTE"},
    {"PlanarLong", Valid([](Directory& d) { d.Add(kTagPlanarConfiguration, kLong, {1}); }),
     kImportBadFormat, "PlanarConfiguration has type LONG"},
    {"PredictorLong", Valid([](Directory& d) { d.Add(kTagPredictor, kLong, {2}); }),
     kImportBadFormat, "Predictor has type LONG"},
    {"ColorMapLong", Valid([](Directory& d) {
       // Three values split evenly into one for each plane, so the type is what is refused and not
       // the count.
       d.Add(kTagColorMap, kLong, {1, 2, 3});
     }),
     kImportBadFormat, "ColorMap has type LONG"},
    {"ColorMapPastTheEnd", Valid([](Directory& d) { d.Raw(kTagColorMap, kShort, 768, kPastEnd); }),
     kImportFileReadFailed, "ColorMap"},
    {"ColorMapHugeCountPastTheEnd",
     Valid([](Directory& d) { d.Raw(kTagColorMap, kShort, 0xFFFFFFFF, 8); }), kImportFileReadFailed,
     "ColorMap"},

    // Encoding.
    {"Compression3", Valid([](Directory& d) { d.Add(kTagCompression, kShort, {3}); }),
     kImportUnsupportedEncoding, "Compression 3"},
    {"Compression4", Valid([](Directory& d) { d.Add(kTagCompression, kShort, {4}); }),
     kImportUnsupportedEncoding, "Compression 4"},
    {"Compression7", Valid([](Directory& d) { d.Add(kTagCompression, kShort, {7}); }),
     kImportUnsupportedEncoding, "Compression 7"},
    {"Compression32946", Valid([](Directory& d) { d.Add(kTagCompression, kShort, {32946}); }),
     kImportUnsupportedEncoding, "Compression 32946"},
    {"Predictor0", Valid([](Directory& d) { d.Add(kTagPredictor, kShort, {0}); }),
     kImportUnsupportedEncoding, "Predictor 0"},
    {"Predictor3", Valid([](Directory& d) { d.Add(kTagPredictor, kShort, {3}); }),
     kImportUnsupportedEncoding, "Predictor 3"},
    {"Photometric4", Valid([](Directory& d) { d.Add(kTagPhotometric, kShort, {4}); }),
     kImportUnsupportedEncoding, "PhotometricInterpretation 4"},
    {"PhotometricYCbCr", Valid([](Directory& d) { d.Add(kTagPhotometric, kShort, {6}); }),
     kImportUnsupportedEncoding, "PhotometricInterpretation 6"},
    {"Planar2", Valid([](Directory& d) { d.Add(kTagPlanarConfiguration, kShort, {2}); }),
     kImportUnsupportedEncoding, "PlanarConfiguration 2"},

    // Depth.
    {"Bits2", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kShort, {2}); }),
     kImportUnsupportedDepth, "BitsPerSample 2"},
    {"Bits12", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kShort, {12}); }),
     kImportUnsupportedDepth, "BitsPerSample 12"},
    {"Bits32", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kShort, {32}); }),
     kImportUnsupportedDepth, "BitsPerSample 32"},
    {"Bits0", Valid([](Directory& d) { d.Add(kTagBitsPerSample, kShort, {0}); }),
     kImportUnsupportedDepth, "BitsPerSample 0"},
    {"Bits4With3Samples", Valid([](Directory& d) {
       // Three equal values pass the entry's own checks. The refusal comes from the depth check,
       // which judges bits and samples together.
       d.Add(kTagBitsPerSample, kShort, {4, 4, 4}).Add(kTagSamplesPerPixel, kShort, {3});
     }),
     kImportUnsupportedDepth, "BitsPerSample 4 with SamplesPerPixel 3"},
    {"TwoSamples", Valid([](Directory& d) { d.Add(kTagSamplesPerPixel, kShort, {2}); }),
     kImportUnsupportedDepth, "SamplesPerPixel 2"},
    {"FiveSamples", Valid([](Directory& d) { d.Add(kTagSamplesPerPixel, kShort, {5}); }),
     kImportUnsupportedDepth, "SamplesPerPixel 5"},
    {"ZeroSamples", Valid([](Directory& d) { d.Add(kTagSamplesPerPixel, kShort, {0}); }),
     kImportUnsupportedDepth, "SamplesPerPixel 0"},
    // A 16-bit palette index: 65536 entries, where the record's palette holds 256.
    {"PaletteIndex16Bits", Valid([](Directory& d) {
       // Sixteen bits and a palette are each accepted elsewhere; only the pair is refused. The row
       // has no ColorMap, so the answer does not depend on reading one.
       d.Add(kTagBitsPerSample, kShort, {16}).Add(kTagPhotometric, kShort, {3});
     }),
     kImportUnsupportedDepth, "BitsPerSample 16 with a palette"},

    // Strips.
    {"NoStripTags", [](TiffBuilder& b) { AddSize(b.AddDirectory()); }, kImportBadFormat,
     "no StripOffsets"},
    {"OnlyByteCounts",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Add(kTagStripByteCounts, kLong, {8}); },
     kImportBadFormat, "no StripOffsets"},
    {"Tiled",
     [](TiffBuilder& b) {
       // A directory with tile entries and no strip entries. It gets the same code as NoStripTags,
       // but the reason has to name the tiles.
       AddSize(b.AddDirectory())
           .Add(kTagTileWidth, kShort, {16})
           .Add(kTagTileLength, kShort, {16})
           .Add(kTagTileOffsets, kLong, {8})
           .Add(kTagTileByteCounts, kLong, {256});
       // The tile at offset 8 with 256 bytes ends at 264, inside the 300 bytes, so the refusal
       // cannot be put down to missing data.
       b.PadTo(300);
     },
     kImportBadFormat, "tiled (TileOffsets)"},
    {"FirstOffsetZero",
     [](TiffBuilder& b) {
       // Offset 0 is where the file header lies, so no strip can start there. The single LONG sits
       // in the entry itself and needs no separate read.
       AddSize(b.AddDirectory())
           .Add(kTagStripOffsets, kLong, {0})
           .Add(kTagStripByteCounts, kLong, {8});
     },
     kImportBadFormat, "StripOffsets: strip 0 is at offset 0"},
    {"FourOffsetsFiveCounts",
     [](TiffBuilder& b) {
       // Four strips of 8 bytes match the 4 by 8 image, two rows each. The first StripOffsets
       // entry fixes the number of strips, and the five byte counts then disagree with it.
       AddSize(b.AddDirectory(), 4, 8)
           .Add(kTagStripOffsets, kLong, {8, 16, 24, 32})
           .Add(kTagStripByteCounts, kLong, {8, 8, 8, 8, 8});
       // The last strip ends at 32 + 8 = 40, so 64 bytes hold them all and only the counts are at
       // odds.
       b.PadTo(64);
     },
     kImportBadFormat, "StripByteCounts has 5 values where the first StripOffsets entry has 4"},
    {"RepeatedOffsetsWithAnotherCount", Valid([](Directory& d) {
       // Valid has already added a StripOffsets entry with one value. A repeated entry must have
       // the same count as the first, so these two values are refused.
       d.Add(kTagStripOffsets, kShort, {8, 9});
     }),
     kImportBadFormat, "StripOffsets has 2 values where the first StripOffsets entry has 1"},
    {"StripCount0",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kLong, 0, 8); },
     kImportBadFormat, "StripOffsets has 0 values"},
    {"StripCount32768",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kLong, 32768, 8); },
     kImportBadFormat, "StripOffsets has 32,768 values"},
    {"StripCountAll32Bits",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kShort, 0xFFFFFFFF, 8); },
     kImportBadFormat, "StripOffsets has 4,294,967,295 values"},
    {"StripOffsetsByte",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Add(kTagStripOffsets, kByte, {8}); },
     kImportBadFormat, "StripOffsets has type BYTE"},
    {"StripByteCountsRational", Valid([](Directory& d) {
       // A RATIONAL is a numerator and a denominator, here 8 over 1. It would equal a proper byte
       // count, yet the type alone refuses it.
       d.Add(kTagStripByteCounts, kRational, {8, 1});
     }),
     kImportBadFormat, "StripByteCounts has type RATIONAL"},
    {"StripOffsetsPastTheEnd",
     [](TiffBuilder& b) {
       // 32,767 is the largest count that gets past the count check, since StripCount32768 is
       // refused by its count. The parser therefore goes on to read 32,767 x 4 = 131,068 bytes,
       // and that read fails.
       AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kLong, 32767, kPastEnd);
     },
     kImportFileReadFailed, "StripOffsets values"},
    {"StripOffsetsRunPastTheEnd",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Raw(kTagStripOffsets, kShort, 32767, 8); },
     kImportFileReadFailed, "StripOffsets values"},

    // Precedence: a refused entry or failed read in directory order, then size, encoding
    // (compression, predictor, photometric, planar configuration), depth, strips.
    {"RefusedEntryBeatsCompression", Valid([](Directory& d) {
       // Compression 7 comes first in the directory, but its value is judged only after all the
       // entries have been read. The wrong type of the later entry is refused during that reading,
       // so it wins.
       d.Add(kTagCompression, kShort, {7}).Add(kTagPhotometric, kLong, {1});
     }),
     kImportBadFormat, "PhotometricInterpretation has type LONG"},
    {"FirstRefusalInDirectoryOrderWinsOverALaterReadFault", Valid([](Directory& d) {
       // This row and the next hold the same two faults in opposite order. Both kinds of fault end
       // the parse where they are met, so swapping the entries swaps the result code.
       d.Add(kTagPhotometric, kLong, {1}).Raw(kTagColorMap, kShort, 768, kPastEnd);
     }),
     kImportBadFormat, "PhotometricInterpretation has type LONG"},
    {"FirstReadFaultInDirectoryOrderWinsOverALaterRefusal", Valid([](Directory& d) {
       d.Raw(kTagColorMap, kShort, 768, kPastEnd).Add(kTagPhotometric, kLong, {1});
     }),
     kImportFileReadFailed, "ColorMap"},
    {"WideWidthIsRefusedInDirectoryOrder", Valid([](Directory& d) {
       // An oversized width is refused as soon as its entry is met, before the ColorMap read can
       // fail. A missing size, by contrast, can be known only once the directory has been read to
       // its end.
       d.Add(kTagImageWidth, kLong, {70000}).Raw(kTagColorMap, kShort, 768, kPastEnd);
     }),
     kImportBadFormat, "ImageWidth 70,000"},
    {"MissingSizeBeatsCompression",
     [](TiffBuilder& b) {
       // ImageLength is left out and Compression 7 is unsupported. The size check runs before the
       // encoding checks, so the missing length is reported.
       AddOneStrip(
           b.AddDirectory().Add(kTagImageWidth, kShort, {4}).Add(kTagCompression, kShort, {7}));
     },
     kImportBadFormat, "no ImageLength"},
    {"CompressionBeatsDepthBits12", Valid([](Directory& d) {
       // The depth fault stands first in the directory and still loses: once the entries are read,
       // the order of the checks decides and not the order of the entries.
       d.Add(kTagBitsPerSample, kShort, {12}).Add(kTagCompression, kShort, {3});
     }),
     kImportUnsupportedEncoding, "Compression 3"},
    {"PlanarBeatsDepth", Valid([](Directory& d) {
       // Planar configuration is the last of the encoding checks, so this row shows that even that
       // one precedes depth.
       d.Add(kTagSamplesPerPixel, kShort, {2}).Add(kTagPlanarConfiguration, kShort, {2});
     }),
     kImportUnsupportedEncoding, "PlanarConfiguration 2"},
    {"EncodingBeatsMissingStrips",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Add(kTagPredictor, kShort, {3}); },
     kImportUnsupportedEncoding, "Predictor 3"},
    {"DepthBeatsMissingStrips",
     [](TiffBuilder& b) { AddSize(b.AddDirectory()).Add(kTagBitsPerSample, kShort, {2}); },
     kImportUnsupportedDepth, "BitsPerSample 2"},
    {"PlanarBeatsPaletteIndex16Bits", Valid([](Directory& d) {
       // The 16-bit palette index is a depth refusal even though it involves the photometric
       // value, so the planar configuration is reported ahead of it.
       d.Add(kTagBitsPerSample, kShort, {16})
           .Add(kTagPhotometric, kShort, {3})
           .Add(kTagPlanarConfiguration, kShort, {2});
     }),
     kImportUnsupportedEncoding, "PlanarConfiguration 2"},
    {"PaletteIndex16BitsBeatsMissingStrips",
     [](TiffBuilder& b) {
       // With no strip entries at all, the palette depth is still what gets reported, because
       // strips are checked last.
       AddSize(b.AddDirectory())
           .Add(kTagBitsPerSample, kShort, {16})
           .Add(kTagPhotometric, kShort, {3});
     },
     kImportUnsupportedDepth, "BitsPerSample 16 with a palette"},
    {"DepthBeatsZeroOffset",
     [](TiffBuilder& b) {
       // The zero offset would be refused as in FirstOffsetZero, but five samples fail the depth
       // check before any strip offset is judged.
       AddSize(b.AddDirectory())
           .Add(kTagSamplesPerPixel, kShort, {5})
           .Add(kTagStripOffsets, kLong, {0});
     },
     kImportUnsupportedDepth, "SamplesPerPixel 5"},
};

}  // namespace corvelle::testing
