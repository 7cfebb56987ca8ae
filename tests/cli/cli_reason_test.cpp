// The line corvelle-host adds under a refusal: one fixture for each kind of refusal, each shown
// by info, import and check, in text and in JSON.
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "cli/result_text.h"
#include "cli/tiff_facts.h"
#include "cli_fixture.h"
#include "tiff_builder.h"

namespace corvelle::testing {
namespace {

// A gray 4 x 4 image in two strips of 8 bytes each, changed by `change` before it is built.
template <typename Change>
std::vector<std::uint8_t> Gray(Change change, SimpleImageOptions options = {}) {
  // A rowsPerStrip of 0 counts as not given and becomes 2, so the usual 4 rows fall into two
  // strips; a caller's own value stands. The change has to run between SimpleImageBuilder, which
  // makes the entries it edits, and Build, which turns them into bytes.
  options.rowsPerStrip = options.rowsPerStrip == 0 ? 2 : options.rowsPerStrip;
  TiffBuilder builder = SimpleImageBuilder(options);
  change(builder);
  return builder.Build();
}

// Gives a reference into the first directory, so an edit through it reaches the built file. Where
// a tag is repeated, the first entry is the one found. An insertion can move the entries, so a
// reference taken before one must not be used after it.
Entry& EntryOf(TiffBuilder& builder, std::uint16_t tag) {
  for (Entry& entry : builder.directory(0).entries()) {
    if (entry.tag == tag) return entry;
  }
  // Without the throw, a fixture whose tag is absent would go on unchanged and test the wrong
  // thing.
  throw std::logic_error("no such entry");
}

// The cases that call this expect result 30 already on opening, so the strip bytes need not be a
// real stream of the scheme named.
std::vector<std::uint8_t> Compressed(std::uint16_t compression) {
  SimpleImageOptions options;
  options.compression = compression;
  options.strips = {{0x12, 0x34, 0x56}, {0x78, 0x9A}};
  return Gray([](TiffBuilder&) {}, options);
}

// The two results together say where the failure comes: equal values mean a refusal on opening, 0
// and then another value mean that the file opens and its import fails. Stage relies on this, so
// finalResult must not be 0. The name is also the file's name on disk, so it must be unique in the
// table.
struct ReasonCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::int32_t openResult;
  std::int32_t finalResult;  // after the import
  std::string reason;        // "" where the file holds nothing that goes with the result
  std::vector<std::string> warnings = {};  // for a file that opens
};

std::vector<ReasonCase> Cases() {
  std::vector<ReasonCase> cases;
  // Shared by the four cases of a compression that is not read, so a change to the importer's list
  // is made here once.
  const std::string readable =
      ": this importer reads none, CCITT 1-D (2), LZW (5) and PackBits (32773)";
  cases.push_back({"deflate.tif", Compressed(8), 30, 30, "Compression 8 (Deflate)" + readable});
  cases.push_back({"jpeg-in-tiff.tif", Compressed(7), 30, 30, "Compression 7 (JPEG)" + readable});
  {
    SimpleImageOptions options;
    options.compression = 3;
    options.strips = {{0x00, 0x01}, {0x00, 0x01}};
    cases.push_back({"group3-2d.tif",
                     Gray(
                         [](TiffBuilder& b) {
                           b.directory(0).Add(292, kLong, {1});  // T4Options: 2-D coding
                         },
                         options),
                     30, 30, "Compression 3 (CCITT Group 3 2-D)" + readable});
  }
  cases.push_back(
      {"group4.tif", Compressed(4), 30, 30, "Compression 4 (CCITT Group 4)" + readable});
  {
    // With three samples a pixel, Gray builds a colour image in spite of its name. It takes the
    // options by value, so setting photometric to 6 further down leaves the planar file, already
    // built, at 2.
    SimpleImageOptions rgb;
    rgb.samplesPerPixel = 3;
    rgb.photometric = 2;
    cases.push_back(
        {"planar.tif",
         Gray([](TiffBuilder& b) { EntryOf(b, kTagPlanarConfiguration).values = {2}; }, rgb), 30,
         30, "PlanarConfiguration 2 (separate planes)"});
    rgb.photometric = 6;
    cases.push_back({"ycbcr.tif", Gray([](TiffBuilder&) {}, rgb), 30, 30,
                     "PhotometricInterpretation 6 (YCbCr): this importer reads WhiteIsZero (0), "
                     "BlackIsZero (1), RGB (2) and Palette (3)"});
  }
  {
    SimpleImageOptions options;
    // Predictor 3 is refused on opening with 30. Predictor 2 gets past opening, even at the depths
    // where it makes the import fail with 1, as the two predictor cases below show.
    options.predictor = 3;
    cases.push_back({"float-predictor.tif", Gray([](TiffBuilder&) {}, options), 30, 30,
                     "Predictor 3 (floating point): this importer reads none (1) and horizontal "
                     "differencing (2)"});
  }
  // Only the entry's value changes, after the image has been laid out from the options, so the
  // strips keep their 8-bit size. Depth and sample count give 35, not the 30 of a scheme that is
  // not read.
  cases.push_back({"12-bit.tif",
                   Gray([](TiffBuilder& b) { EntryOf(b, kTagBitsPerSample).values = {12}; }), 35,
                   35, "BitsPerSample 12"});
  cases.push_back({"two-samples.tif",
                   Gray([](TiffBuilder& b) { EntryOf(b, kTagSamplesPerPixel).values = {2}; }), 35,
                   35, "SamplesPerPixel 2"});
  {
    // Built entry by entry, because the simple image comes with strip entries and this file must
    // have tile entries alone.
    TiffBuilder builder;
    Directory& d = builder.AddDirectory();
    d.Add(kTagImageWidth, kShort, {16}).Add(kTagImageLength, kShort, {16});
    d.Add(kTagBitsPerSample, kShort, {8}).Add(kTagCompression, kShort, {1});
    d.Add(kTagPhotometric, kShort, {1}).Add(kTagSamplesPerPixel, kShort, {1});
    // One 16 x 16 tile of 8-bit samples takes 256 bytes, the count given below. It starts at 8,
    // right after the header, and ends at 264, so with the padding to 464 the tile lies inside the
    // file and the tiling itself is what gets refused.
    d.Add(kTagTileWidth, kShort, {16}).Add(kTagTileLength, kShort, {16});
    d.Add(kTagTileOffsets, kLong, {8}).Add(kTagTileByteCounts, kLong, {256});
    builder.PadTo(8 + 256 + 200);
    cases.push_back(
        {"tiled.tif", builder.Build(), 29, 29, "tiled (TileOffsets): only strips are read"});
  }
  {
    SimpleImageOptions wide;
    wide.width = 70000;
    wide.height = 1;
    cases.push_back({"wide.tif", Gray([](TiffBuilder&) {}, wide), 29, 29,
                     "ImageWidth 70,000: at most 65,534 is read"});
  }
  cases.push_back({"photo.tif",
                   {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01},
                   29,
                   29,
                   "starts with FF D8 FF: a JPEG file, not a TIFF"});
  // The header follows BigTIFF's layout: version 43, an offset size of 8, a zero, then an 8-byte
  // directory offset, here 0. The version is reported, not that offset.
  cases.push_back({"bigtiff.tif",
                   {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                   29,
                   29,
                   "version 43 (BigTIFF): only classic TIFF (42) is read"});
  {
    std::vector<std::uint8_t> bytes = Gray([](TiffBuilder& b) { b.SetFirstOffset(100000); });
    // The size has to be taken before the next statement moves the vector away.
    const std::string size = cli::GroupedNumber(bytes.size());
    cases.push_back({"lost-directory.tif", std::move(bytes), 33, 33,
                     "the first directory's offset, 100,000, is past the end of the file (the "
                     "file has " +
                         size + ")"});
  }
  // The directory offset fills bytes 4 to 7 of a header and only byte 4 is present. The result is
  // 33, as for the other reads past the end during opening.
  cases.push_back({"stub.tif",
                   {'I', 'I', 42, 0, 8},
                   33,
                   33,
                   "the file has 5 bytes: a TIFF header alone has 8"});
  {
    // PackBits, two strips of one run each; strip 1's 2 bytes start 1 byte before the end of
    // the file. (An uncompressed strip cut short is imported with what is there.)
    SimpleImageOptions packBits;
    packBits.compression = 32773;
    // As a signed byte 0xF9 is -7, which in PackBits repeats the next byte 1 + 7 = 8 times: two
    // rows of four 8-bit samples from 2 stored bytes.
    packBits.strips = {{0xF9, 0x00}, {0xF9, 0x00}};
    // A first build gives the size that strip 1's offset is worked out from. The second build only
    // swaps two offsets for two others, so the size stays the same.
    const std::size_t size = Gray([](TiffBuilder&) {}, packBits).size();
    std::vector<std::uint8_t> bytes = Gray(
        [size](TiffBuilder& b) {
          Entry& offsets = EntryOf(b, kTagStripOffsets);
          // Automatic filling is turned off so that the offsets set by hand are the ones written.
          offsets.autoFill = Entry::Auto::kNone;
          offsets.values = {8, size - 1};
        },
        packBits);
    // The file opens with 0 because the strip's data is needed only by the import, which then
    // fails with 1.
    cases.push_back({"truncated.tif", std::move(bytes), 0, 1,
                     "strip 1 runs past the end of the file (its bytes end at " +
                         cli::GroupedNumber(size + 1) + "; the file has " +
                         cli::GroupedNumber(size) + "): the file looks truncated"});
  }
  // The plug-in refuses a Compression entry that is not a SHORT as a bad format, before it
  // looks at the value (8, Deflate).
  cases.push_back({"long-compression.tif", Gray([](TiffBuilder& b) {
                     // If the value were looked at first, the result would be 30, as for
                     // deflate.tif; 29 shows that the type is checked before it.
                     Entry& compression = EntryOf(b, kTagCompression);
                     compression.type = kLong;
                     compression.values = {8};
                   }),
                   29, 29, "Compression has type LONG (4): one SHORT is read"});
  // A 16-bit LZW file with the predictor opens, and its import fails: the predictor is undone on
  // 8-bit samples only. So for 1-bit PackBits.
  {
    // The two files built here have both a warning and a reason: the warning foretells the
    // failure, the reason explains it once it has happened, and FailureLines expects them in that
    // order.
    SimpleImageOptions options;
    options.compression = 5;
    options.predictor = 2;
    options.bitsPerSample = 16;
    // The first 9 bits of 0x80 0x00 are 1 0000 0000, which is 256, the LZW clear code.
    options.strips = {{0x80, 0x00}, {0x80, 0x00}};
    cases.push_back({"predictor-16-bit.tif",
                     Gray([](TiffBuilder&) {}, options),
                     0,
                     1,
                     "Predictor 2 with BitsPerSample 16: the predictor is undone on 8-bit "
                     "samples only",
                     {"Predictor 2 (horizontal differencing) with 16-bit samples: the import "
                      "will fail: the predictor is undone on 8-bit samples only"}});
    // Predictor 2 carries over from the file before; compression, depth and strips are replaced.
    options.compression = 32773;
    options.bitsPerSample = 1;
    options.strips = {{0x00, 0x00}, {0x00, 0x00}};
    cases.push_back({"predictor-1-bit.tif",
                     Gray([](TiffBuilder&) {}, options),
                     0,
                     1,
                     "Predictor 2 with BitsPerSample 1: the predictor is undone on 8-bit "
                     "samples only",
                     {"Predictor 2 (horizontal differencing) with 1-bit samples: the import "
                      "will fail: the predictor is undone on 8-bit samples only"}});
  }
  {
    SimpleImageOptions wide;
    // This is the largest number a SHORT can hold. The limit is the same as for 70,000, but here
    // the text also has to explain why a value that fits the field is refused.
    wide.width = 65535;
    wide.height = 1;
    cases.push_back({"width-65535.tif",
                     Gray([](TiffBuilder& b) { EntryOf(b, kTagImageWidth).type = kShort; }, wide),
                     29, 29,
                     "ImageWidth 65,535: this importer takes 65535 as \"not given\", so at most "
                     "65,534 is read"});
  }
  // Entries refused for their type or count.
  cases.push_back({"width-count-0.tif",
                   Gray([](TiffBuilder& b) { EntryOf(b, kTagImageWidth).count = 0; }), 29, 29,
                   "ImageWidth has 0 values: one SHORT or LONG is read"});
  cases.push_back({"width-ascii.tif", Gray([](TiffBuilder& b) {
                     Entry& width = EntryOf(b, kTagImageWidth);
                     width.type = kAscii;
                     width.values = {'4'};
                   }),
                   29, 29, "ImageWidth has type ASCII (2): one SHORT or LONG is read"});
  // Deduction turns the string literals into const char*, so both pairs have the same type, as a
  // braced list in a range-for requires, although the names differ in length.
  for (const auto& [tag, name] : {std::pair{kTagBitsPerSample, "BitsPerSample"},
                                  std::pair{kTagSamplesPerPixel, "SamplesPerPixel"}}) {
    // The name is made a std::string first, because == on two const char* would compare addresses
    // and not characters.
    cases.push_back({std::string(name) == "BitsPerSample" ? "bits-long.tif" : "samples-long.tif",
                     Gray([tag = tag](TiffBuilder& b) { EntryOf(b, tag).type = kLong; }), 29, 29,
                     std::string(name) + " has type LONG (4): one SHORT is read"});
  }
  // A repeated tag whose first entry is bad: the parser stops at the first.
  cases.push_back({"repeated-bad-first.tif", Gray([](TiffBuilder& b) {
                     std::vector<Entry>& entries = b.directory(0).entries();
                     // A copy, not a reference: the good entry must stay as it is, and the
                     // insertion below moves it along behind the bad one.
                     Entry bad = EntryOf(b, kTagCompression);
                     bad.type = kLong;
                     entries.insert(entries.begin(), bad);
                   }),
                   29, 29, "Compression has type LONG (4): one SHORT is read"});
  cases.push_back({"colormap-long.tif", Gray([](TiffBuilder& b) {
                     // The type is refused even though a gray image has no use for a colour map.
                     b.directory(0).Add(kTagColorMap, kLong, {1, 2, 3});
                   }),
                   29, 29, "ColorMap has type LONG (4): SHORT (3) is read"});
  {
    // 768 values are three channels of 256 SHORTs. 0x00F00000 is 15,728,640, and red's 256 x 2 =
    // 512 bytes end at 15,729,152, the two numbers in the reason.
    std::vector<std::uint8_t> bytes =
        Gray([](TiffBuilder& b) { b.directory(0).Raw(kTagColorMap, kShort, 768, 0x00F00000); });
    // The vector is copied, not moved, because its size is still read further on in the same
    // initialiser.
    cases.push_back({"colormap-past-the-end.tif", bytes, 33, 33,
                     "the ColorMap's red values at 15,728,640 run past the end of the file (its "
                     "bytes end at 15,729,152; the file has " +
                         cli::GroupedNumber(bytes.size()) + ")"});
  }
  // Not sorted by tag: the parser meets the colour map's read fault first, though the width
  // (70000, refused too) comes first in tag order.
  {
    std::vector<std::uint8_t> bytes = Gray([](TiffBuilder& b) {
      std::vector<Entry>& entries = b.directory(0).entries();
      Entry map;
      map.tag = kTagColorMap;
      map.count = 768;
      map.rawValue = 0x00F00000;
      entries.insert(entries.begin(), map);
      // Looked up only after the insertion, which may have moved the entries. If the width were
      // met first, the result would be 29, as for wide.tif, and not 33.
      Entry& width = EntryOf(b, kTagImageWidth);
      width.type = kLong;
      width.values = {70000};
    });
    cases.push_back({"unsorted.tif", bytes, 33, 33,
                     "the ColorMap's red values at 15,728,640 run past the end of the file (its "
                     "bytes end at 15,729,152; the file has " +
                         cli::GroupedNumber(bytes.size()) + ")"});
  }
  // Two StripOffsets entries with different counts: the second is refused for its own count.
  cases.push_back({"strip-offsets-twice.tif", Gray([](TiffBuilder& b) {
                     b.directory(0).Add(kTagStripOffsets, kLong, {8, 16, 24});
                   }),
                   29, 29,
                   "StripOffsets has 3 values where the first StripOffsets entry has 2: "
                   "StripOffsets and StripByteCounts give one value a strip"});
  // Without byte counts each strip runs to the next one's offset: strip 0 lies after strip 1,
  // so its derived count wraps around, and its read fails the import.
  {
    SimpleImageOptions packBits;
    packBits.compression = 32773;
    packBits.strips = {{0xF9, 0x00}, {0xF9, 0x00}};
    std::vector<std::uint8_t> bytes = Gray(
        [](TiffBuilder& b) {
          Entry& offsets = EntryOf(b, kTagStripOffsets);
          offsets.autoFill = Entry::Auto::kNone;
          // Strip 0's count is taken as 8 - 10, which in 32 bits wraps around to 4,294,967,294.
          // The StripByteCounts entry is still in the file, but with zeros, and the expected
          // reason treats that as having no counts.
          offsets.values = {10, 8};
          Entry& counts = EntryOf(b, kTagStripByteCounts);
          counts.autoFill = Entry::Auto::kNone;
          counts.values = {0, 0};
        },
        packBits);
    cases.push_back({"derived-counts-wrap.tif", std::move(bytes), 0, 1,
                     "strip 0 starts at 10, and without StripByteCounts its bytes are taken to "
                     "run to strip 1's offset, 8: the count wraps around to 4,294,967,294, past "
                     "the end of the file"});
  }
  // Uncompressed, 4 rows in two strips and two more strips far past the end of the file: the
  // 16-row chunk reads on into them.
  {
    std::vector<std::uint8_t> bytes = Gray([](TiffBuilder& b) {
      Entry& offsets = EntryOf(b, kTagStripOffsets);
      offsets.autoFill = Entry::Auto::kNone;
      // Two strips of two rows already hold the 4 rows, at 8 and 16. A chunk of 16 rows asks for
      // 16 x 4 = 64 bytes, more than the 16 those strips give, so the reading goes on to strip 2
      // at 100,000.
      offsets.values = {8, 16, 100000, 100008};
      Entry& counts = EntryOf(b, kTagStripByteCounts);
      counts.autoFill = Entry::Auto::kNone;
      counts.values = {8, 8, 8, 8};
    });
    cases.push_back({"strips-beyond-the-rows.tif", bytes, 0, 1,
                     "strip 2 starts at 100,000, past the end of the file (the file has " +
                         cli::GroupedNumber(bytes.size()) +
                         "); it holds no rows of the image, but uncompressed data is read 16 "
                         "rows at a time and the last chunk reaches into it"});
  }
  return cases;
}

class ReasonTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // GoogleTest makes a new fixture object for each test, so the table is built and its files are
    // written afresh every time; the test bodies need only PathOf.
    cases_ = Cases();
    for (const ReasonCase& c : cases_) Put(c.name, c.bytes);
  }
  std::vector<ReasonCase> cases_;
};

// For deflate.tif, 30 and 30 give "refused: "; for truncated.tif, 0 and 1 give "import failed: ".
// The description is that of the final result in both.
std::string Stage(const ReasonCase& c) {
  return (c.finalResult == c.openResult ? "refused: " : "import failed: ") +
         cli::DescribeResult(c.finalResult);
}

// What standard error holds for the file after import or check: the refusal, then the reason.
std::string FailureLines(const std::string& file, const ReasonCase& c) {
  std::string lines;
  for (const std::string& warning : c.warnings) lines += file + ": warning: " + warning + "\n";
  // For predictor-16-bit.tif this makes three lines: the warning, the failed import, and the
  // indented reason. Without a reason the last line is left out altogether, not printed blank.
  return lines + file + ": " + Stage(c) + "\n" + (c.reason.empty() ? "" : "  " + c.reason + "\n");
}

// A missing reason is a bare null in JSON, not an empty string in quotes.
std::string ReasonJson(const std::string& reason) {
  return "\"reason\":" + (reason.empty() ? std::string("null") : cli::JsonString(reason));
}

TEST_F(ReasonTest, InfoShowsTheLineUnderTheCode) {
  for (const ReasonCase& c : cases_) {
    SCOPED_TRACE(c.name);
    const std::string file = PathOf(c.name);
    const CliRun run = RunProgram({"info", file});
    // The exit code follows opening alone, so info succeeds on a file such as truncated.tif
    // although its import fails.
    EXPECT_EQ(run.exitCode, c.openResult == 0 ? 0 : 1);
    const std::string open = "  open:         " + cli::ResultName(c.openResult) + " (" +
                             std::to_string(c.openResult) + ")\n";
    if (c.openResult != 0) {
      EXPECT_EQ(run.out, file + "\n" + open +
                             (c.reason.empty() ? "" : "  reason:       " + c.reason + "\n"));
      // The temporary case has the open result in both places, which makes Stage say "refused: ",
      // and it has no warnings, so standard error must hold the refusal and its reason only.
      EXPECT_EQ(run.err,
                FailureLines(file, ReasonCase{c.name, {}, c.openResult, c.openResult, c.reason}));
    } else {
      // Opened: what will make the import fail is a warning; the plug-in's answer stands.
      EXPECT_EQ(run.out.rfind(file + "\n" + open + "  warning:      " + c.reason + "\n", 0), 0u)
          << run.out;
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST_F(ReasonTest, InfoJsonCarriesTheReasonAndTheRefusal) {
  for (const ReasonCase& c : cases_) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunProgram({"info", "--json", PathOf(c.name)});
    // The comma ends the number, so an expected 3 could not match a printed 30.
    EXPECT_NE(run.out.find("\"openResult\":" + std::to_string(c.openResult) + ","),
              std::string::npos);
    // The closing brace and newline tie the reason to the end of the object.
    EXPECT_NE(run.out.find(ReasonJson(c.reason) + "}\n"), std::string::npos) << run.out;
    // Built from the open result and not by Stage, because info does not import. For truncated.tif
    // the refusal is therefore null while the reason is still given.
    const std::string refusal =
        c.openResult == 0 ? "null"
                          : cli::JsonString("refused: " + cli::DescribeResult(c.openResult));
    EXPECT_NE(run.out.find("\"refusal\":" + refusal + ","), std::string::npos) << run.out;
  }
}

TEST_F(ReasonTest, ImportShowsTheLineUnderTheRefusalUnderEitherShortReadConvention) {
  for (const ReasonCase& c : cases_) {
    // The same lines are expected under both settings, so neither the final result nor the reason
    // may depend on how a short read is reported.
    for (const char* shortRead : {"fail", "succeed"}) {
      SCOPED_TRACE(std::string(c.name) + " --short-read " + shortRead);
      const std::string file = PathOf(c.name);
      const CliRun run = RunProgram({"import", "--short-read", shortRead, file, PathOf("out.pam")});
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, FailureLines(file, c));
    }
  }
}

TEST_F(ReasonTest, ImportJsonCarriesTheReasonAndTheRefusal) {
  for (const ReasonCase& c : cases_) {
    SCOPED_TRACE(c.name);
    const std::string file = PathOf(c.name);
    const CliRun run = RunProgram({"import", "--json", file, PathOf("out.pam")});
    EXPECT_EQ(run.exitCode, 1);
    // Refusal and reason are matched as one piece, which also fixes their order and their place at
    // the end of the object.
    EXPECT_NE(run.out.find("\"refusal\":" + cli::JsonString(Stage(c)) + "," + ReasonJson(c.reason) +
                           "}\n"),
              std::string::npos)
        << run.out;
    // No frame comes out of a failed import, so its width must be null and not 0 or a leftover
    // number.
    EXPECT_NE(run.out.find("\"frameWidth\":null"), std::string::npos) << run.out;
    // The JSON on standard output does not replace the text: standard error holds the same lines
    // as without --json.
    EXPECT_EQ(run.err, FailureLines(file, c));
  }
}

TEST_F(ReasonTest, CheckShowsTheLineInTextAndJson) {
  for (const ReasonCase& c : cases_) {
    SCOPED_TRACE(c.name);
    const std::string file = PathOf(c.name);
    // Check takes no output path, yet it must report failures that only an import meets, such as
    // truncated.tif's, in the same words as import.
    const CliRun text = RunProgram({"check", file});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_EQ(text.err, FailureLines(file, c));
    const CliRun json = RunProgram({"check", "--json", file});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_NE(json.out.find("\"refusal\":" + cli::JsonString(Stage(c)) + "," +
                            ReasonJson(c.reason) + "}\n"),
              std::string::npos)
        << json.out;
  }
}

TEST_F(ReasonTest, AFileOfSeveralImagesSaysTheFirstIsImported) {
  SimpleImageOptions options;
  TiffBuilder builder = SimpleImageBuilder(options);
  // The two copies make three directories in all, the count expected in both forms below.
  builder.AddDirectory() = builder.directory(0);
  builder.AddDirectory() = builder.directory(0);
  const std::string file = Put("pages.tif", builder.Build());
  const CliRun run = RunProgram({"info", file});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("\n  images:       3 (the first is the one imported)\n"),
            std::string::npos)
      << run.out;
  const CliRun json = RunProgram({"info", "--json", file});
  EXPECT_NE(json.out.find("\"imageCount\":3,"), std::string::npos) << json.out;
  // One image: no line.
  const std::string single = Put("single.tif", SimpleImage(options));
  // Searched without the indent and the line break, so the word may not turn up anywhere in the
  // output.
  EXPECT_EQ(RunProgram({"info", single}).out.find("images:"), std::string::npos);
}

}  // namespace
}  // namespace corvelle::testing
