// corvelle-host check, scan and bench, and the program's own command line.
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "corvelle_host/simulated_host.h"

namespace corvelle::testing {
namespace {

using CheckTest = CliTest;

// Splits at each newline and drops it. Empty lines in the middle are kept, while a closing newline
// adds no empty entry: "a\n\nb" gives "a", "" and "b", and "a\n" gives just "a". The line counts
// asserted in the tests rely on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  // Text after the last newline still counts as a line, so output that lacks its final newline
  // loses nothing.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A tree with four files that have TIFF names, two good and two failing in different ways, and two
// files that a folder check must pass over.
class CheckFolderTest : public CliTest {
 protected:
  void SetUp() override {
    // Must run first: it creates the scratch folder and sets dir_, which Put builds its paths on.
    CliTest::SetUp();
    Put("tree/a.tif", BuildTiff(SmallRgb()));
    Put("tree/sub/b.TIFF", BuildTiff(SmallRgb16(false)));
    // Ten bytes, so the 8-byte header can be read in full; the refusal comes from the missing II
    // or MM mark and not from a failed read.
    Put("tree/sub/deeper/c.Tif", {'n', 'o', 't', ' ', 'a', ' ', 'T', 'I', 'F', 'F'});
    TiffShape lost = SmallRgb();
    // Only the StripOffsets value changes. The 18 strip bytes are still written at offset 8 and
    // the byte count stays 18, so the directory is well formed and the file fails at import, not
    // at open.
    lost.stripOffset = 100000;
    Put("tree/sub/lost.tif", BuildTiff(lost));
    const std::string notes = "These are notes, not a picture.";
    Put("tree/notes.txt", {notes.begin(), notes.end()});  // not a TIFF name: not checked
    // The name contains ".tif" but does not end in it. Matching by substring would make the
    // summary count five files.
    Put("tree/a.tif.bak", {'h', 'i'});
  }
};

TEST_F(CheckFolderTest, ChecksEveryTiffUnderTheFolderAndCountsTheResults) {
  const CliRun run = RunProgram({"check", PathOf("tree")});
  // One failing file is enough for exit code 1, even though two others import.
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.out);
  // Four file lines and the summary. The order is a.tif, sub/b.TIFF, sub/deeper/c.Tif,
  // sub/lost.tif, which the indices below depend on.
  ASSERT_EQ(lines.size(), 5u) << run.out;
  // Sorted by path; each line: result, size, compression, ms, file.
  EXPECT_EQ(lines[0].rfind("kImportOk", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("3 x 2"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Uncompressed"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(" ms  "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("a.tif"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("kImportOk", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("b.TIFF"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("kImportBadFormat", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("c.Tif"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].rfind("kImportFailed", 0), 0u) << lines[3];
  // Compared whole: a failing result carries its numeric code in brackets, kImportOk does not.
  EXPECT_EQ(lines[4], "4 files checked: 2 kImportOk, 1 kImportFailed (1), 1 kImportBadFormat (29)");
  // Two lines on stderr for each file that did not import: the result, and what in the file
  // goes with it.
  const std::vector<std::string> problems = Lines(run.err);
  // Two failing files at two lines each; the good files add nothing here.
  ASSERT_EQ(problems.size(), 4u) << run.err;
  EXPECT_NE(problems[0].find("c.Tif: refused: kImportBadFormat (29): "), std::string::npos);
  EXPECT_EQ(problems[1],
            "  starts with 6E 6F 74 20: not a TIFF (a TIFF starts with 49 49 2A 00 "
            "or 4D 4D 00 2A)");
  // "import failed" marks a file that opened but gave no image, whereas "refused" above marks one
  // turned down at open.
  EXPECT_NE(problems[2].find("lost.tif: import failed: kImportFailed (1): "), std::string::npos);
  EXPECT_EQ(problems[3].rfind("  strip 0 starts at 100,000, past the end of the file", 0), 0u)
      << problems[3];
}

TEST_F(CheckFolderTest, JsonGivesOneObjectAFileAndTheSummaryOnStandardError) {
  const CliRun run = RunProgram({"check", "--json", PathOf("tree/sub")});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.out);
  // One line for each of the three files under sub and no summary among them, so every line of
  // standard output can be read as a JSON object.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_NE(lines[0].find("\"openResult\":0,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"pixelFormat\":\"Bgra\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("\"importResult\":0,\"importResultName\":\"kImportOk\",\"ms\":"),
            std::string::npos)
      << lines[0];
  // A file refused at open never reaches the import step, so its import result is null and not an
  // error number.
  EXPECT_NE(lines[1].find("\"openResult\":29,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("\"importResult\":null,"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"importResult\":1,\"importResultName\":\"kImportFailed\""),
            std::string::npos)
      << lines[2];
  EXPECT_NE(run.err.find("3 files checked: 1 kImportOk, "), std::string::npos) << run.err;
}

// The name filter applies to folder walks only: notes.txt, skipped in the tests above, is checked
// here and refused because it starts with "Th" and not II or MM.
TEST_F(CheckFolderTest, FilesNamedDirectlyAreCheckedWhateverTheirName) {
  const CliRun run = RunProgram({"check", PathOf("tree/notes.txt"), PathOf("tree/a.tif")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("2 files checked: 1 kImportOk, 1 kImportBadFormat (29)"),
            std::string::npos)
      << run.out;
}

TEST_F(CheckFolderTest, AllGoodIsExit0) {
  const CliRun run = RunProgram({"check", PathOf("tree/a.tif"), PathOf("tree/sub/b.TIFF")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The newline straight after the count shows that no failure counts follow it.
  EXPECT_NE(run.out.find("2 files checked: 2 kImportOk\n"), std::string::npos) << run.out;
}

// No file failed here, yet the exit code is 1: a check that found nothing to check does not count
// as a success.
TEST_F(CheckTest, AFolderWithoutTiffFilesIsNotedAndFails) {
  Put("empty/notes.txt", {'n', 'o', 't', 'e', 's'});
  const CliRun run = RunProgram({"check", PathOf("empty")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "0 files checked\n");
  EXPECT_NE(run.err.find("no *.tif or *.tiff files"), std::string::npos) << run.err;
}

TEST_F(CheckTest, ScanReadsTheThreeResourcesFromThePluginFile) {
  const CliRun run = RunProgram({"scan", host::DefaultPluginPath()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Returns the first line with the given start. When there is none it returns a message holding
  // the whole output, so the failed comparison shows what scan really printed.
  auto lineWith = [&](const std::string& start) -> std::string {
    for (const std::string& line : lines) {
      if (line.rfind(start, 0) == 0) return line;
    }
    return "(no line starting with '" + start + "' in:\n" + run.out + ")";
  };
  // After two zero bytes the type code is stored last letter first: 46 46 49 54 is F, F, I, T,
  // shown as "TIFF".
  EXPECT_EQ(lineWith("  IMPT"), "  IMPT   1000     6 bytes  00 00 46 46 49 54  type code \"TIFF\"");
  EXPECT_EQ(lineWith("  TYPE"), "  TYPE   1000     6 bytes  00 00 54 50 4D 49  type code \"IMPT\"");
  EXPECT_EQ(lineWith("  TEXT"),
            "  TEXT   10000   10 bytes  74 69 66 00 74 69 66 66 00 00  extensions: tif, tiff");
#ifdef _WIN32
  // The Windows build's version resource, its version read from the fixed file information.
  const std::string version = lineWith("  #16    1  ");
  const std::string meaning = std::string("  version ") + CORVELLE_FILE_VERSION;
  // Guards the subtraction below: with a shorter line the unsigned difference would wrap round and
  // substr would throw.
  ASSERT_GE(version.size(), meaning.size()) << version;
  EXPECT_EQ(version.substr(version.size() - meaning.size()), meaning) << version;
#else
  EXPECT_EQ(run.out.find("#16"), std::string::npos) << run.out;
#endif
}

TEST_F(CheckTest, ScanOfAFileThatIsNoLibraryFails) {
  const std::string text = Put("plugin.dll", {'n', 'o', 'p', 'e'});
  // Two ways to fail: a file that exists but holds four bytes of text, and a path that was never
  // created.
  for (const std::string& path : {text, PathOf("absent.so")}) {
    const CliRun run = RunProgram({"scan", path});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("corvelle-host scan: " + path + ": "), std::string::npos) << run.err;
    // The path once: the library's message names it, the program does not add it again.
    EXPECT_EQ(run.err.find(path), run.err.rfind(path)) << run.err;
  }
}

TEST_F(CheckTest, APlugInThatCannotBeLoadedIsNamedOnce) {
  // A good image, so the plug-in is the only thing that can make the command fail.
  const std::string file = Put("ok.tif", BuildTiff(SmallRgb()));
  const std::string notALibrary = Put("plugin.so", {1, 2, 3});
  for (const std::string& plugin : {notALibrary, PathOf("nope.so")}) {
    SCOPED_TRACE(plugin);
    const CliRun run = RunProgram({"info", "--plugin", plugin, file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(
        run.err.rfind("corvelle-host info: cannot load the plug-in: cannot load " + plugin, 0), 0u)
        << run.err;
    // The first and last occurrence are at the same position, so the path appears once; the check
    // above has already shown that it is there.
    EXPECT_EQ(run.err.find(plugin), run.err.rfind(plugin)) << run.err;
  }
}

TEST_F(CheckTest, BenchReportsEachFileAndFailsOnARefusedOne) {
  const std::string good = Put("rgb.tif", BuildTiff(SmallRgb()));
  // Nine bytes, one more than the header needs, so the result is kImportBadFormat and not a failed
  // read.
  const std::string bad = Put("bad.tif", {'b', 'a', 'd', ' ', 'f', 'i', 'l', 'e', '!'});
  const CliRun run = RunProgram({"bench", "--repeat", "3", "--json", good, bad});
  // The refused file decides the exit code, but the good one is still measured and reported.
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_NE(lines[0].find("\"minMs\":"), std::string::npos);
  EXPECT_NE(lines[0].find(",\"medianMs\":"), std::string::npos);
  EXPECT_NE(lines[0].find(",\"mpixPerS\":"), std::string::npos);
  // The refused file has its object too: no times, and why.
  EXPECT_NE(lines[1].find("\"minMs\":null,\"medianMs\":null,\"mpixPerS\":null,\"warnings\":[],"
                          "\"refusal\":\"refused: kImportBadFormat (29)"),
            std::string::npos)
      << lines[1];
  EXPECT_NE(run.err.find("bad.tif: refused: kImportBadFormat (29)"), std::string::npos);
  // Every frame the cycles made was handed back.
  EXPECT_EQ(vexlLiveFrames(), 0);
}

TEST_F(CheckTest, BenchRepeatMustBeAPositiveWholeNumber) {
  const std::string good = Put("rgb.tif", BuildTiff(SmallRgb()));
  // Covers zero, a negative, a word, trailing characters after a digit, and a number too large for
  // 32 bits.
  for (const char* repeat : {"0", "-1", "two", "3x", "", "99999999999"}) {
    SCOPED_TRACE(repeat);
    // 2 is the code for a wrong command line; a file that fails gives 1.
    EXPECT_EQ(RunProgram({"bench", "--repeat", repeat, good}).exitCode, 2);
  }
  EXPECT_EQ(RunProgram({"bench", "--repeat=1", good}).exitCode, 0);
}

// Every command takes --short-read, says so in its help, and answers files cut short (reads that
// deliver part of what they ask for) alike under both conventions.
TEST_F(CheckTest, EveryCommandTakesShortReadAndAnswersAlikeUnderBoth) {
  TiffShape cut = SmallRgb();
  // The strip takes bytes 8 to 25 and the bit depths 26 to 31, so the directory starts at 32. Its
  // count, nine entries and closing offset take 2 + 108 + 4 bytes, 146 in all. Without the last 80
  // bytes, 66 remain, which ends inside the third entry (58 to 69).
  std::vector<std::uint8_t> bytes = BuildTiff(cut);
  const std::string good = Put("rgb.tif", bytes);
  // The directory (at the end of the file) cut in its third entry: refused as unreadable.
  Put("cut/directory.tif", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 80));
  // The strip moved to the end and half of it cut off: imported with the rest as zeros.
  cut.stripOffset = static_cast<std::uint32_t>(bytes.size());
  // Built again only to store the new offset. The field has a fixed width, so the size stays 146
  // and the offset still points at the end, where the strip bytes are appended next.
  bytes = BuildTiff(cut);
  // Nine of the 18 bytes the directory announces: the top row of three RGB pixels is there, the
  // bottom row is missing.
  bytes.insert(bytes.end(), cut.strip.begin(), cut.strip.begin() + 9);
  Put("cut/strip.tif", bytes);
  const std::string shortened = PathOf("cut");
  EXPECT_NE(RunProgram({"--help"}).out.find("--short-read fail|succeed"), std::string::npos);
  for (const char* command : {"info", "import", "check", "scan", "bench"}) {
    EXPECT_NE(RunProgram({command, "--help"}).out.find("--short-read fail|succeed"),
              std::string::npos)
        << command;
  }
  std::string answers[2];
  int i = 0;
  for (const char* convention : {"fail", "succeed"}) {
    SCOPED_TRACE(convention);
    const std::string option = std::string("--short-read=") + convention;
    EXPECT_EQ(RunProgram({"info", option, good}).exitCode, 0);
    EXPECT_EQ(RunProgram({"import", option, good, PathOf("out.pam")}).exitCode, 0);
    EXPECT_EQ(RunProgram({"bench", option, "--repeat=1", good}).exitCode, 0);
    const CliRun check = RunProgram({"check", "--json", option, shortened});
    // Exit code 1 under both conventions, because directory.tif is refused either way.
    EXPECT_EQ(check.exitCode, 1) << check.err;
    // Everything but the times taken.
    for (const std::string& line : Lines(check.out)) {
      // Cuts each line at its "ms" key, since times differ between runs. A line without that key
      // is kept whole, as find then returns npos.
      answers[i] += line.substr(0, line.find("\"ms\"")) + "\n";
    }
    ++i;
  }
  // Both runs check the same folder, so paths and order match and any difference comes from the
  // convention. The two checks below therefore need to look at one answer only.
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_NE(answers[0].find("\"openResult\":33"), std::string::npos) << answers[0];
  EXPECT_NE(answers[0].find("\"importResult\":0"), std::string::npos) << answers[0];
}

// Needs no scratch folder: the file names in the table are not created here, and exit code 2
// instead of 1 shows that the command line itself was rejected.
TEST(CliCommandLineTest, UsageErrorsHelpAndVersion) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* outStart;  // what standard output starts with
  };
  // The rejected rows include an unknown command, missing operands, a misspelt option, a value
  // given to a plain switch, an option without its value, and --short-read with a word other than
  // fail or succeed.
  const Case cases[] = {
      {{}, 2, ""},
      {{"frobnicate"}, 2, ""},
      {{"info"}, 2, ""},
      {{"check"}, 2, ""},
      {{"scan"}, 2, ""},
      {{"bench"}, 2, ""},
      {{"info", "--jsn", "x.tif"}, 2, ""},
      {{"info", "--json=yes", "x.tif"}, 2, ""},
      {{"info", "--plugin"}, 2, ""},
      {{"--version"}, 0, "corvelle-host "},
      {{"--help"}, 0, "Usage: corvelle-host COMMAND"},
      {{"help", "check"}, 0, "Usage: corvelle-host check"},
      {{"help", "nothing"}, 2, ""},
      {{"info", "--help"}, 0, "Usage: corvelle-host info"},
      {{"import", "-h"}, 0, "Usage: corvelle-host import"},
      {{"check", "--help"}, 0, "Usage: corvelle-host check"},
      {{"scan", "--help"}, 0, "Usage: corvelle-host scan"},
      {{"bench", "--help"}, 0, "Usage: corvelle-host bench"},
      {{"info", "--short-read", "sometimes", "x.tif"}, 2, ""},
      {{"import", "--short-read=", "x.tif", "x.pam"}, 2, ""},
      {{"check", "--short-read", "yes", "x.tif"}, 2, ""},
      {{"bench", "--short-read", "no", "x.tif"}, 2, ""},
      {{"scan", "--short-read", "either", "lib.so"}, 2, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    // Names the failing row in the test output, since all rows share the same assertions.
    for (const std::string& argument : c.arguments) joined += argument + " ";
    SCOPED_TRACE(joined);
    const CliRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
    if (c.exitCode == 2) {
      EXPECT_NE(run.err, "");
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

}  // namespace
}  // namespace corvelle::testing
