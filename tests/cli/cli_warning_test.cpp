// The warnings corvelle-host gives for fields that the importer reads differently from other
// readers: one small fixture a case, each shown by info, import and check, in text and JSON,
// and none of them changing the exit status.
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "cli_fixture.h"
#include "tiff_builder.h"

namespace corvelle::testing {
namespace {

// The tag and value show up only in the JSON form; the text is expected in both forms. There is no
// result code, since every case has to open and import with 0.
struct WarningCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::uint16_t tag;
  std::uint32_t value;
  std::string text;
};

std::vector<std::uint8_t> Image(SimpleImageOptions options,
                                const std::vector<std::pair<std::uint16_t, std::uint64_t>>& extra) {
  TiffBuilder builder = SimpleImageBuilder(options);
  for (const auto& [tag, value] : extra) {
    // The parentheses matter: they make one element equal to value, where braces would make the
    // two elements 1 and value.
    builder.directory(0).Add(tag, kShort, std::vector<std::uint64_t>(1, value));
  }
  return builder.Build();
}

SimpleImageOptions Depth(std::uint16_t bits, std::uint16_t samples = 1,
                         std::uint16_t photometric = 1) {
  SimpleImageOptions options;
  options.bitsPerSample = bits;
  options.samplesPerPixel = samples;
  options.photometric = photometric;
  return options;
}

// The CCITT case uses the same bytes with another compression number, so there they are not
// PackBits runs; its import has to succeed all the same.
SimpleImageOptions Compressed(std::uint16_t compression, std::uint16_t predictor = 1) {
  SimpleImageOptions options;
  options.compression = compression;
  options.predictor = predictor;
  options.strips = {{0xFD, 0x10, 0xFD, 0x20}};  // PackBits: two runs of 4 bytes
  return options;
}

// Most texts say what the reader will see, and small numbers show why. A signed 8-bit -1 is stored
// as 0xFF and read as 255, above the largest positive value, 127. A 16-bit float 1.0 is stored as
// 0x3C00 and read as 15,360. Half-transparent white with associated alpha is stored as about 128
// and stays that gray.
std::vector<WarningCase> Cases() {
  // The three endings depend on how the data is stored: uncompressed 1-bit pixels change places
  // within their byte, 8-bit samples keep their value, and compressed data goes wrong as a whole
  // because the decoder meets reversed codes.
  const std::string fillOrder = "FillOrder 2 (bits stored last-first): read as FillOrder 1, so ";
  const std::string orientation =
      ": read as Orientation 1 (top left), rows top to bottom, so the "
      "picture comes out ";
  // In the PackBits predictor case the first run decodes to four samples of 0x10. Undoing the
  // predictor adds each to the one before it, so the row comes out as 0x10, 0x20, 0x30, 0x40.
  return {
      {"fill-order-1-bit.tif", Image(Depth(1), {{kTagFillOrder, 2}}), kTagFillOrder, 2,
       fillOrder + "an uncompressed 1-bit picture comes out with each byte's pixels reversed"},
      {"fill-order-8-bit.tif", Image(Depth(8), {{kTagFillOrder, 2}}), kTagFillOrder, 2,
       fillOrder + "each byte is used as it is stored, its bits not reversed"},
      {"fill-order-packbits.tif", Image(Compressed(32773), {{kTagFillOrder, 2}}), kTagFillOrder, 2,
       fillOrder + "the compressed data is decoded with each byte's bits in the wrong order and "
                   "the picture comes out damaged or empty"},
      {"signed.tif", Image(Depth(8), {{kTagSampleFormat, 2}}), kTagSampleFormat, 2,
       "SampleFormat 2 (signed integers): read as unsigned, so a negative sample comes out "
       "brighter than every positive one (-1 as the brightest)"},
      {"float.tif", Image(Depth(16), {{kTagSampleFormat, 3}}), kTagSampleFormat, 3,
       "SampleFormat 3 (floating point): read as unsigned integers, so each sample's bit "
       "pattern is taken as a whole number, not as the value it stands for"},
      {"orientation-3.tif", Image(Depth(8), {{kTagOrientation, 3}}), kTagOrientation, 3,
       "Orientation 3 (bottom right)" + orientation + "turned half a turn"},
      {"orientation-6.tif", Image(Depth(8), {{kTagOrientation, 6}}), kTagOrientation, 6,
       "Orientation 6 (right top)" + orientation + "turned a quarter turn anticlockwise"},
      {"associated-alpha.tif", Image(Depth(8, 4, 2), {{kTagExtraSamples, 1}}), kTagExtraSamples, 1,
       "ExtraSamples 1 (associated alpha): passed on as stored, so the colours stay "
       "premultiplied by alpha"},
      {"predictor-packbits.tif", Image(Compressed(32773, 2), {}), kTagPredictor, 2,
       "Predictor 2 (horizontal differencing) with PackBits: the predictor is undone after "
       "decoding, so each sample comes out as the running sum of the stored ones"},
      {"ccitt-8-bit.tif", Image(Compressed(2), {}), kTagCompression, 2,
       "Compression 2 (CCITT 1-D) at 8 bits a pixel: accepted, though the code holds 1 bit a "
       "pixel: each row is decoded as 1-bit pixels that are then read as 8-bit ones, so the "
       "picture comes out scrambled"},
      {"palette-1-bit.tif", Image(Depth(1, 1, 3), {}), kTagPhotometric, 3,
       "PhotometricInterpretation 3 (Palette) at 1 bit: the ColorMap is not used, so the "
       "picture comes out black (0) and white (1)"},
  };
}

class WarningTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    cases_ = Cases();
    // All the files are written before the test body runs, so a name used twice in the table would
    // leave two cases sharing one file.
    for (const WarningCase& c : cases_) Put(c.name, c.bytes);
  }
  std::vector<WarningCase> cases_;
};

// The list closes right after the one object, so a second warning for the same file makes the
// match fail.
std::string WarningsJson(const WarningCase& c) {
  return "\"warnings\":[{\"tag\":" + std::to_string(c.tag) +
         ",\"value\":" + std::to_string(c.value) + ",\"text\":" + cli::JsonString(c.text) + "}]";
}

TEST_F(WarningTest, InfoShowsTheWarningInTextAndJsonAndStillSucceeds) {
  for (const WarningCase& c : cases_) {
    SCOPED_TRACE(c.name);
    const std::string file = PathOf(c.name);
    const CliRun text = RunProgram({"info", file});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    // The warning has to come directly under the open line, and the result there stays kImportOk.
    EXPECT_NE(text.out.find("\n  open:         kImportOk (0)\n  warning:      " + c.text + "\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.err, "");
    const CliRun json = RunProgram({"info", "--json", file});
    EXPECT_EQ(json.exitCode, 0);
    // A warning alone leaves both refusal and reason null; only something that makes the import
    // fail fills the reason.
    EXPECT_NE(json.out.find(WarningsJson(c) + ",\"refusal\":null,\"reason\":null}\n"),
              std::string::npos)
        << json.out;
  }
}

TEST_F(WarningTest, ImportAndCheckShowTheWarningAndStillSucceed) {
  for (const WarningCase& c : cases_) {
    SCOPED_TRACE(c.name);
    const std::string file = PathOf(c.name);
    const std::string line = file + ": warning: " + c.text + "\n";
    const CliRun import = RunProgram({"import", file, PathOf("out.pam")});
    EXPECT_EQ(import.exitCode, 0) << import.err;
    // Compared whole, so standard error may hold this one line and nothing more.
    EXPECT_EQ(import.err, line);
    const CliRun importJson = RunProgram({"import", "--json", file, PathOf("out.pam")});
    EXPECT_EQ(importJson.exitCode, 0);
    // The null before the warnings shows that the output file was written without an error as
    // well.
    EXPECT_NE(importJson.out.find("\"writeError\":null," + WarningsJson(c) + ","),
              std::string::npos)
        << importJson.out;
    const CliRun check = RunProgram({"check", file});
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.err, line);
    const CliRun checkJson = RunProgram({"check", "--json", file});
    EXPECT_EQ(checkJson.exitCode, 0);
    EXPECT_NE(checkJson.out.find(WarningsJson(c) + ",\"refusal\":null"), std::string::npos)
        << checkJson.out;
  }
}

// Where Corvelle and other readers agree there is no warning: FillOrder 1, Orientation 1,
// unsigned samples, unassociated alpha, the predictor on an uncompressed file (read as none by
// both), and a compressed strip past the end of the file that the import never reads.
TEST_F(WarningTest, NoWarningWhereNothingIsReadDifferently) {
  // The second strip exists only to be out of reach: rowsPerStrip 4 puts the whole picture in the
  // first, so an offset of 900,000 for the second does no harm to the import and must not be
  // warned about.
  SimpleImageOptions twoStrips = Compressed(32773);
  twoStrips.strips = {{0xFD, 0x10, 0xFD, 0x20}, {0xF9, 0x00}};
  twoStrips.rowsPerStrip = 4;  // the first strip holds every row
  TiffBuilder unread = SimpleImageBuilder(twoStrips);
  for (Entry& entry : unread.directory(0).entries()) {
    if (entry.tag == kTagStripOffsets) {
      // Automatic filling is turned off so that the offset past the end is the one written.
      entry.autoFill = Entry::Auto::kNone;
      entry.values = {8, 900000};
    }
  }
  // The same depth and predictor with LZW make the import fail; without compression the predictor
  // is not applied, so there is nothing to warn of.
  SimpleImageOptions predicted = Depth(16);
  predicted.predictor = 2;
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files{
      {"plain.tif",
       Image(Depth(8), {{kTagFillOrder, 1}, {kTagOrientation, 1}, {kTagSampleFormat, 1}})},
      {"unassociated.tif", Image(Depth(8, 4, 2), {{kTagExtraSamples, 2}})},
      {"uncompressed-predictor.tif", Image(predicted, {})},
      {"strip-not-read.tif", unread.Build()},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string file = Put(name, bytes);
    const CliRun info = RunProgram({"info", file});
    EXPECT_EQ(info.exitCode, 0);
    // Info is searched for the label of a warning line, so a warning with any text would be found.
    EXPECT_EQ(info.out.find("warning:"), std::string::npos) << info.out;
    const CliRun json = RunProgram({"check", "--json", file});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    // An empty list is expected, not null or a missing key.
    EXPECT_NE(json.out.find("\"warnings\":[],"), std::string::npos) << json.out;
    EXPECT_EQ(json.err.find("warning"), std::string::npos) << json.err;
  }
}

}  // namespace
}  // namespace corvelle::testing
