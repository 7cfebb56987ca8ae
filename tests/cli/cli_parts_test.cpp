// The pieces of corvelle-host that need no plug-in: options, JSON text, file names, the
// progress bar, and frames written as PAM.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/command_support.h"
#include "cli/file_list.h"
#include "cli/image_file.h"
#include "cli/json_writer.h"
#include "cli/progress.h"
#include "pictura/pictura.h"

namespace corvelle::cli {
namespace {

// Calls the program's helper functions directly and compares their results with tables of expected
// values. Option parsing, JSON text, file names and the progress bar need only strings and string
// streams. For the image writers, a fixture creates a real host frame, fills it with samples
// addressed from the top row, and hands out a view, which is written to a string or a file. The
// fixture stays alive until the writer has returned, as it disposes of the frame at its end.
TEST(ArgumentsTest, OptionsValuesAndOperands) {
  const OptionDefinition options[] = {{"--plugin", true}, {"--json", false}};
  struct Case {
    std::vector<std::string> arguments;
    // Empty when parsing must succeed.
    std::string error;
    std::vector<std::string> operands;
    std::string plugin;  // "" when not given
    bool json;
  };
  // A value may follow as the next argument or after an equals sign, and the last of two repeated
  // options wins. After "--" everything is an operand, even "--json", and a single "-" is an
  // operand as well.
  const Case cases[] = {
      {{"a", "--json", "b"}, "", {"a", "b"}, "", true},
      {{"--plugin", "p.so", "a"}, "", {"a"}, "p.so", false},
      {{"--plugin=p.so", "a"}, "", {"a"}, "p.so", false},
      {{"--plugin", "1", "--plugin", "2"}, "", {}, "2", false},
      {{"--", "--json", "-"}, "", {"--json", "-"}, "", false},
      {{"-"}, "", {"-"}, "", false},
      {{"--plugin"}, "option '--plugin' needs a value", {}, "", false},
      {{"--json=1"}, "option '--json' takes no value", {}, "", false},
      {{"--jsonx"}, "unknown option '--jsonx'", {}, "", false},
      {{"-j"}, "unknown option '-j'", {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments[0]);
    ParsedArguments parsed;
    EXPECT_EQ(ParseArguments(c.arguments, options, &parsed), c.error);
    // After an error only the message is checked; what the parser left in the result is not relied
    // on.
    if (!c.error.empty()) continue;
    EXPECT_EQ(parsed.operands, c.operands);
    const auto plugin = parsed.values.find("--plugin");
    EXPECT_EQ(plugin != parsed.values.end() ? plugin->second : "", c.plugin);
    EXPECT_EQ(parsed.Has("--json"), c.json);
  }
  ParsedArguments help;
  // The short form is accepted although the table of options does not list it, and it is stored
  // under the long name.
  EXPECT_EQ(ParseArguments(std::vector<std::string>{"-h"}, options, &help), "");
  EXPECT_TRUE(help.Has("--help"));
}

TEST(ArgumentsTest, ShortReadOptionNamesOneOfTwoConventions) {
  using Kavo::testing::ShortReads;
  const OptionDefinition options[] = {kShortReadOption};
  struct Case {
    std::vector<std::string> arguments;
    bool ok;
    ShortReads convention;
  };
  // Without the option the convention is kFail. The words are matched exactly, so "Succeed" with a
  // capital is refused, and the last of two options wins.
  const Case cases[] = {
      {{}, true, ShortReads::kFail},
      {{"--short-read", "fail"}, true, ShortReads::kFail},
      {{"--short-read=succeed"}, true, ShortReads::kSucceed},
      {{"--short-read", "succeed", "--short-read", "fail"}, true, ShortReads::kFail},
      {{"--short-read", "Succeed"}, false, ShortReads::kFail},
      {{"--short-read="}, false, ShortReads::kFail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.back());
    ParsedArguments parsed;
    // Parsing succeeds even for the bad words: the parser only knows that a value is needed, and
    // ShortReadsOption judges it.
    ASSERT_EQ(ParseArguments(c.arguments, options, &parsed), "");
    // Starts at the value that is not the default, so the cases expecting kFail pass only when the
    // function really stores it.
    ShortReads convention = ShortReads::kSucceed;
    std::string error;
    EXPECT_EQ(ShortReadsOption(parsed, &convention, &error), c.ok);
    if (c.ok) {
      EXPECT_EQ(convention, c.convention);
    } else {
      EXPECT_NE(error.find("--short-read takes fail or succeed"), std::string::npos) << error;
    }
  }
}

TEST(JsonTest, StringsAreEscapedAndAlwaysValidUtf8) {
  // Lengths are given where a string holds a zero byte, which would otherwise end it early.
  // Literals are split before an "e" because a hex escape takes in every hex digit that follows.
  // Each invalid byte gets its own replacement, so the three bytes of a surrogate give three.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\ttab\r", "\"line\\nbreak\\ttab\\r\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "\"Gr\xC3\xBC\xC3\x9F"
       "e\""},                                        // valid UTF-8 kept
      {"bad\xFF\xC3", "\"bad\\ufffd\\ufffd\""},       // invalid bytes replaced
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate is invalid
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json);
  JsonObject object;
  // Each call returns the object for chaining, and the keys come out in the order of the calls.
  // The last argument of AddNumber is the number of decimals: 1.5 with 2 gives 1.50.
  object.AddString("a", "x").AddInteger("b", -3).AddNull("c").AddNumber("d", 1.5, 2);
  EXPECT_EQ(object.str(), "{\"a\":\"x\",\"b\":-3,\"c\":null,\"d\":1.50}");
}

TEST(FileNamesTest, TiffExtensionsInAnyCase) {
  // The extension has to be the last one and needs a name before it, so ".tif" alone and
  // "a.tif.bak" do not count.
  const std::pair<const char*, bool> cases[] = {
      {"a.tif", true},    {"a.TIFF", true},     {"a.TiF", true}, {".tif", false},
      {"a.tiff2", false}, {"a.tif.bak", false}, {"atif", false}, {"a.png", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(HasTiffExtension(name), expected) << name;
}

TEST(CompressionWordTest, FirstLineWithoutItsLabel) {
  // Only the first line is used, and a line without the label is returned whole.
  EXPECT_EQ(CompressionWord("Compression = LZW\nByte Ordering = Intel\n"), "LZW");
  EXPECT_EQ(CompressionWord("Compression = PackBits\n"), "PackBits");
  EXPECT_EQ(CompressionWord("Something else\n"), "Something else");
  EXPECT_EQ(CompressionWord(""), "-");
}

TEST(ProgressBarTest, TextAndDrawingOnlyWhenEnabled) {
  EXPECT_EQ(ProgressBar::Text(0, 10), "[..............................] 0/10");
  // The bar is 30 cells wide: 5 of 10 fills 30 * 5 / 10 = 15 of them.
  EXPECT_EQ(ProgressBar::Text(5, 10), "[###############...............] 5/10");
  EXPECT_EQ(ProgressBar::Text(10, 10), "[##############################] 10/10");
  std::ostringstream off;
  {
    ProgressBar bar(off, 10, false);
    bar.Show(3);
  }
  EXPECT_EQ(off.str(), "");
  std::ostringstream on;
  {
    // The inner block ends the bar's life before the stream is read, because the wiping is done by
    // the destructor.
    ProgressBar bar(on, 10, true);
    bar.Show(3);
  }
  // Drawn, then wiped when the bar ends, leaving the cursor at the start of the line.
  const std::string text = ProgressBar::Text(3, 10);
  // As many spaces as the text was long cover it completely; the carriage returns keep everything
  // on one line.
  EXPECT_EQ(on.str(), "\r" + text + "\r" + std::string(text.size(), ' ') + "\r");
}

// A host frame with chosen samples: image row y (top first), pixel x, in R, G, B, A.
class FrameFixture {
 public:
  FrameFixture(std::int32_t width, std::int32_t height, std::uint32_t format)
      : frame_(vexlCreateFrame(width, height, format)) {}
  ~FrameFixture() { vexlDispose(frame_); }
  // The fixture owns its frame, so a copy would dispose of the same frame a second time.
  FrameFixture(const FrameFixture&) = delete;
  FrameFixture& operator=(const FrameFixture&) = delete;
  // x and y must lie inside the frame, as nothing checks them here. In an 8-bit frame only the low
  // byte of each sample is kept.
  void Set(std::int32_t x, std::int32_t y, std::uint16_t r, std::uint16_t g, std::uint16_t b,
           std::uint16_t a) {
    auto* pixels = static_cast<std::uint8_t*>(vexlGetPixels(frame_));
    // Row 0 is the top of the picture but the last in memory: with height 3, y = 0 goes to memory
    // row 2.
    std::uint8_t* row =
        pixels + std::size_t(vexlGetHeight(frame_) - 1 - y) * vexlGetRowbytes(frame_);
    if (vexlGetPixelFormat(frame_) == VEXL_PIXEL_FORMAT_BGRA16) {
      const std::uint16_t bgra[4] = {b, g, r, a};
      std::memcpy(row + 8 * x, bgra, 8);
    } else {
      const std::uint8_t bgra[4] = {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r),
                                    std::uint8_t(a)};
      std::memcpy(row + 4 * x, bgra, 4);
    }
  }
  FrameView view() const { return ViewOfFrame(frame_); }

 private:
  VexlFrame* frame_;
};

// Returns the written bytes as a string; outcome must not be null, since it is always assigned.
std::string PamText(const FrameView& frame, WriteOutcome* outcome) {
  std::ostringstream stream;
  *outcome = WritePam(stream, frame);
  return stream.str();
}

TEST(PamTest, RowsComeTopFirstWhateverTheMemoryOrder) {
  // With one pixel per row and samples numbered 1 to 12, any change in the order of rows or
  // channels shows in the output bytes.
  FrameFixture frame(1, 3, VEXL_PIXEL_FORMAT_BGRA8);
  frame.Set(0, 0, 1, 2, 3, 4);
  frame.Set(0, 1, 5, 6, 7, 8);
  frame.Set(0, 2, 9, 10, 11, 12);
  WriteOutcome outcome;
  const std::string pam = PamText(frame.view(), &outcome);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(pam,
            "P7\nWIDTH 1\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
            "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c");
}

TEST(PamTest, SixteenBitSamplesAboveTheRangeAreClampedAndCounted) {
  FrameFixture frame(2, 1, VEXL_PIXEL_FORMAT_BGRA16);
  frame.Set(0, 0, 32768, 0, 1, 32768);
  // 40000, 65535 and 32769 exceed 32768, are written as 32768 and make the count 3. The exact
  // 32768 in the other pixel is in range and not counted, and 32767 passes unchanged as 0x7f,
  // 0xff.
  frame.Set(1, 0, 40000, 65535, 32767, 32769);
  WriteOutcome outcome;
  const std::string pam = PamText(frame.view(), &outcome);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.clampedSamples, 3u);
  const std::string header =
      "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 32768\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  // The length is given because the samples contain zero bytes: 2 pixels of 4 samples, 2 bytes
  // each, make 16.
  EXPECT_EQ(pam, header + std::string("\x80\x00\x00\x00\x00\x01\x80\x00"
                                      "\x80\x00\x80\x00\x7f\xff\x80\x00",
                                      16));
}

TEST(ImageFileTest, KindsByExtensionAndEmptyImagesAreRefused) {
  EXPECT_EQ(ImageKindForPath("a.pam"), ImageKind::kPam);
  // Only the extension of the file itself counts, in any case; the .png in the folder's name plays
  // no part.
  EXPECT_EQ(ImageKindForPath("dir.png/a.PNG"), ImageKind::kPng);
  EXPECT_EQ(ImageKindForPath("a.pam.tmp"), std::nullopt);
  EXPECT_EQ(ImageKindForPath("pam"), std::nullopt);
  // A width of 0 leaves no pixels although the height is 4, so one zero dimension is enough for a
  // refusal.
  FrameFixture empty(0, 4, VEXL_PIXEL_FORMAT_BGRA8);
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "corvelle-empty.pam";
  const WriteOutcome outcome = WriteImageFile(out, ImageKind::kPam, empty.view());
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.error.find("empty"), std::string::npos) << outcome.error;
  // The refusal must also leave no file at the output path, not even one holding just a header.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace corvelle::cli
