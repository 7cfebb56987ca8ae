// corvelle-host info: the answers it prints and its exit status, for a file of each kind of
// result, in text and JSON, in English and German.
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "cli_fixture.h"

namespace corvelle::testing {
namespace {

// One row of the table below: a file in the test folder and the answer the plug-in must give when
// it is opened.
struct OpenCase {
  const char* name;
  // 0 is success and gives exit status 0; each other value is a refusal and gives 1.
  std::int32_t openResult;
  const char* resultName;
};

class InfoTest : public CliTest {
 protected:
  // One file of each kind the plug-in answers to selector 39; "missing.tif" is not written.
  void WriteCases() {
    Put("ok.tif", BuildTiff(SmallRgb()));
    // Longer than a TIFF header, so it is refused for its first bytes and not for being short.
    const std::string text = "This is a text file, not a TIFF file.";
    Put("text.tif", std::vector<std::uint8_t>(text.begin(), text.end()));
    TiffShape jpeg = SmallRgb();
    // 7 is JPEG in the TIFF compression tag. Only the tag changes, the strip stays as it was, so
    // the refusal has to come from the directory and not from decoding.
    jpeg.compression = 7;
    Put("jpeg.tif", BuildTiff(jpeg));
    TiffShape deep = SmallRgb();
    // The structure stays valid; the depth alone is what the plug-in turns down.
    deep.bits = 12;
    Put("deep.tif", BuildTiff(deep));
    TiffShape truncated = SmallRgb();
    truncated.directoryOffset = 100000;  // past the end: reading the directory fails
    Put("truncated.tif", BuildTiff(truncated));
  }
};

// The names must match those in WriteCases. The tests also count on exactly one file that opens
// and one that is missing; a second of either kind would upset the line counts expected below.
constexpr OpenCase kOpenCases[] = {
    {"ok.tif", 0, "kImportOk"},
    {"text.tif", 29, "kImportBadFormat"},
    {"jpeg.tif", 30, "kImportUnsupportedEncoding"},
    {"deep.tif", 35, "kImportUnsupportedDepth"},
    {"truncated.tif", 33, "kImportFileReadFailed"},
    {"missing.tif", 31, "kImportFileOpenFailed"},
};

TEST_F(InfoTest, EachResultAloneGivesItsCodeNameAndExitStatus) {
  WriteCases();
  for (const OpenCase& c : kOpenCases) {
    SCOPED_TRACE(c.name);
    const CliRun run = RunProgram({"info", "--json", PathOf(c.name)});
    EXPECT_EQ(run.exitCode, c.openResult == 0 ? 0 : 1);
    // The comma after the number ends it, so a shorter code cannot match the start of a longer
    // one.
    EXPECT_NE(run.out.find("\"openResult\":" + std::to_string(c.openResult) + ","),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(std::string("\"openResultName\":\"") + c.resultName + "\""),
              std::string::npos)
        << run.out;
    if (c.openResult == 0) {
      EXPECT_EQ(run.err, "");
    } else {
      // One line: the file, the stage, the code's name and number, and what it means; then,
      // indented, what in the file goes with it (the missing file has none).
      const std::string expected = PathOf(c.name) + ": refused: " + c.resultName + " (" +
                                   std::to_string(c.openResult) + "): ";
      // rfind with position 0 matches only at the very start, so nothing may be printed before the
      // refusal.
      EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
      // 31 is the missing file: there is no content to quote, so its report is one line and its
      // JSON reason is null.
      const bool hasReason = c.openResult != 31;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), hasReason ? 2 : 1) << run.err;
      // The indent is checked as well as the count, so a second line that is not a reason does not
      // pass.
      EXPECT_EQ(run.err.find("\n  ") != std::string::npos, hasReason) << run.err;
      // The test is turned round: the null must be absent exactly when a reason is expected.
      EXPECT_EQ(run.out.find("\"reason\":null") == std::string::npos, hasReason) << run.out;
      // A refused file still has the frame keys, with null in them, so a reader of the JSON finds
      // the same keys for each result.
      EXPECT_NE(run.out.find("\"frameWidth\":null"), std::string::npos) << run.out;
    }
  }
}

TEST_F(InfoTest, SeveralFilesGiveOneObjectEachAndFailWhenAnyIsRefused) {
  WriteCases();
  std::vector<std::string> arguments = {"info", "--json"};
  for (const OpenCase& c : kOpenCases) arguments.push_back(PathOf(c.name));
  const CliRun run = RunProgram(arguments);
  // The file that opens comes first and does not hide the later refusals; one refused file is
  // enough for status 1.
  EXPECT_EQ(run.exitCode, 1);
  // Six files give six lines, one object on each and no enclosing array. The error output has 2 *
  // (6 - 1) - 1 = 9 lines: two for each of the five refusals, less the reason that the missing
  // file lacks.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), std::size(kOpenCases));
  // The refusal of each refused file, and the reason for each but the missing one.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2 * (std::size(kOpenCases) - 1) - 1)
      << run.err;
}

TEST_F(InfoTest, JsonHoldsEveryAnswerOfAnOpenedFile) {
  const std::string file = Put("ok.tif", BuildTiff(SmallRgb()));
  const CliRun run = RunProgram({"info", "--json", file});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The exact text, key order included. Depth counts all channels, 3 * 8 = 24, and the line feeds
  // of the description appear as escapes, which keeps the object on one line.
  const std::string expected =
      "{\"file\":" + cli::JsonString(file) +
      ",\"openResult\":0,\"openResultName\":\"kImportOk\",\"frameWidth\":3,"
      "\"frameHeight\":2,\"depth\":24,\"alphaKind\":5,\"pixelFormat\":\"bgra\","
      "\"description\":\"Compression = Uncompressed\\nByte Ordering = Intel\\n\","
      "\"imageCount\":1,\"warnings\":[],\"refusal\":null,\"reason\":null}\n";
  EXPECT_EQ(run.out, expected);
}

TEST_F(InfoTest, TextOutputShowsTheAnswers) {
  // A big-endian 16-bit file, hence 'Macintosh', depth 3 * 16 = 48 and the capital in 'Bgra'.
  TiffShape big = SmallRgb16(false);
  const std::string file = Put("big.tif", BuildTiff(big));
  const CliRun run = RunProgram({"info", file});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The values line up in one column, and the second line of the description is indented by the
  // same 16 characters. The line feed that ends the description adds no empty line.
  const std::string expected = file +
                               "\n"
                               "  open:         kImportOk (0)\n"
                               "  frame size:   2 x 2\n"
                               "  depth:        48\n"
                               "  alphaKind:    1\n"
                               "  pixel format: Bgra\n"
                               "  description:  Compression = Uncompressed\n"
                               "                Byte Ordering = Macintosh\n";
  EXPECT_EQ(run.out, expected);
}

TEST_F(InfoTest, GermanLocaleTranslatesTheDescriptionAndEndsWithTheRun) {
  const std::string file = Put("ok.tif", BuildTiff(SmallRgb()));
  // This run has to come first: the English run after it would show a locale that stayed set.
  const CliRun german = RunProgram({"info", "--json", "--locale", "de", file});
  ASSERT_EQ(german.exitCode, 0) << german.err;
  EXPECT_NE(german.out.find("\"description\":\"Komprimierung = Unkomprimiert\\nBytefolge = "
                            "Intel\\n\""),
            std::string::npos)
      << german.out;
  // The next run without --locale is in English again.
  const CliRun english = RunProgram({"info", "--json", file});
  EXPECT_NE(english.out.find("Compression = Uncompressed"), std::string::npos) << english.out;
}

TEST_F(InfoTest, LocaleThatIsNoTagOrHasNoTableIsAUsageError) {
  const std::string file = Put("ok.tif", BuildTiff(SmallRgb()));
  // 'xx' has the form of a language tag but no table, while a relative path and a file name are no
  // tags at all and must not be used to find a file.
  for (const char* tag : {"xx", "../locale/de", "", "de.txt"}) {
    SCOPED_TRACE(tag);
    const CliRun run = RunProgram({"info", "--locale", tag, file});
    EXPECT_EQ(run.exitCode, 2);
    // The locale is settled before any file is reported, so a wrong one leaves no partial output
    // although the file itself is good.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("locale"), std::string::npos) << run.err;
  }
}

TEST_F(InfoTest, PluginThatCannotBeLoadedFailsWithAMessage) {
  const std::string file = Put("ok.tif", BuildTiff(SmallRgb()));
  const std::string notALibrary = Put("plugin.so", {1, 2, 3});
  // Two ways to fail: a file that exists but is no library, and a path with nothing there.
  for (const std::string& plugin : {notALibrary, PathOf("absent.so")}) {
    const CliRun run = RunProgram({"info", "--plugin", plugin, file});
    // Status 1 and not 2, since the command line is well formed. The picture is valid, so the
    // plug-in is the only cause of the failure.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot load the plug-in"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace corvelle::testing
