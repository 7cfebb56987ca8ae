// corvelle-host's FILE '-' (standard input, copied to a temporary file that goes away), options
// before the command, and a JSON object on the paths that stop before or after the import.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/json_writer.h"
#include "cli_fixture.h"

namespace corvelle::testing {
namespace {

// Points the temporary folder (TMPDIR, TMP on Windows) at `folder` for the test's life.
class TemporaryFolderScope {
 public:
  // The environment belongs to the whole process, so this affects everything that asks for the
  // temporary folder while the object lives. Two of them must not overlap.
  explicit TemporaryFolderScope(const std::filesystem::path& folder) { Set(folder.string()); }
  ~TemporaryFolderScope() { Set(""); }

 private:
  static void Set(const std::string& value) {
#if defined(_WIN32)
    _putenv_s("TMP", value.c_str());
#else
    // An empty value removes the variable, so that later tests do not go on using a folder that
    // belonged to this one.
    if (value.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", value.c_str(), 1);
    }
#endif
  }
};

class InputTest : public CliTest {
 protected:
  void SetUp() override {
    // The base class goes first, because dir_ is used right after it.
    CliTest::SetUp();
    std::filesystem::create_directories(dir_ / "tmp");
    bytes_ = BuildTiff(SmallRgb());
  }
  // Says something only while a TemporaryFolderScope points at this folder; without one the copies
  // go elsewhere and it is empty in any case.
  bool TemporaryFolderIsEmpty() const { return std::filesystem::is_empty(dir_ / "tmp"); }
  std::vector<std::uint8_t> bytes_;
};

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST_F(InputTest, InfoAndImportReadStandardInputAndLeaveNoCopy) {
  // Declared before the first run, so that each copy of standard input made in this test lands in
  // the folder that is checked.
  TemporaryFolderScope folder(dir_ / "tmp");
  const std::string file = Put("small.tif", bytes_);
  std::istringstream in(AsText(bytes_));
  const CliRun info = RunProgram({"info", "-"}, &in);
  EXPECT_EQ(info.exitCode, 0) << info.err;
  const CliRun direct = RunProgram({"info", file});
  // The output for a named file starts with its path. Cutting that off and putting '-' in its
  // place gives the text expected for standard input, so the two runs may differ in the name
  // alone, and the path of the temporary copy must not appear.
  EXPECT_EQ(info.out, "-" + direct.out.substr(file.size()));
  EXPECT_TRUE(TemporaryFolderIsEmpty());

  // A new stream, because the first run has read the other one to its end.
  std::istringstream again(AsText(bytes_));
  const CliRun import = RunProgram({"import", "-", PathOf("from-stdin.pam")}, &again);
  EXPECT_EQ(import.exitCode, 0) << import.err;
  ASSERT_EQ(RunProgram({"import", file, PathOf("from-file.pam")}).exitCode, 0);
  // The reference is the same picture imported by name, so the way through the copy must not
  // change a byte.
  EXPECT_EQ(ReadBytes(PathOf("from-stdin.pam")), ReadBytes(PathOf("from-file.pam")));
  EXPECT_TRUE(TemporaryFolderIsEmpty());

  // A refusal read from standard input is reported under '-', with its reason.
  std::istringstream text("a text file, not a picture\n");
  const CliRun refused = RunProgram({"info", "--json", "-"}, &text);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out.rfind("{\"file\":\"-\",\"openResult\":29,", 0), 0u) << refused.out;
  // 61 20 74 65 is 'a te', the first four characters of the text.
  EXPECT_NE(refused.out.find("\"reason\":\"starts with 61 20 74 65: not a TIFF"), std::string::npos)
      << refused.out;
  EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(InputTest, StandardInputIsReadOnceAndNeededWhenNamed) {
  std::istringstream in(AsText(bytes_));
  // Standard input cannot be read again, so naming it twice is refused instead of giving an empty
  // second file. The status is 1, not the 2 of a usage error.
  const CliRun twice = RunProgram({"info", "-", "-"}, &in);
  EXPECT_EQ(twice.exitCode, 1);
  EXPECT_EQ(twice.err, "corvelle-host info: '-' (standard input) can be read once\n");
  // No stream is passed here, so the program has no standard input to read. With --json the
  // message goes into writeError, the field for failures outside the plug-in.
  const CliRun none = RunProgram({"import", "--json", "-", PathOf("out.pam")});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.out.find("\"writeError\":\"cannot read standard input: there is none\""),
            std::string::npos)
      << none.out;
}

TEST_F(InputTest, MoreThanTheLimitIsRefusedAndLeavesNoCopy) {
  TemporaryFolderScope folder(dir_ / "tmp");
  // One below the limit, the limit itself and one above: 16 bytes are still accepted, 17 are not.
  for (const std::size_t size : {std::size_t{15}, std::size_t{16}, std::size_t{17}}) {
    SCOPED_TRACE(size);
    std::istringstream in(std::string(size, 'x'));
    // A new spool for each size. It owns the copy, which is gone once the spool is destroyed at
    // the end of the pass.
    cli::StandardInputSpool spool;
    std::string error;
    const bool filled = spool.Fill(in, 16, &error);
    EXPECT_EQ(filled, size <= 16) << error;
    if (filled) {
      // Checked while the spool is alive, since its file does not outlast it.
      EXPECT_EQ(std::filesystem::file_size(spool.path()), size);
    } else {
      EXPECT_EQ(error, "it holds more than 16 bytes, the most a TIFF file can address");
      // Here the spool still exists, so a refused copy has to be removed by Fill itself and not
      // left to the destructor.
      EXPECT_TRUE(TemporaryFolderIsEmpty());
    }
  }
  EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(InputTest, OptionsMayComeBeforeTheCommand) {
  const std::string file = Put("small.tif", bytes_);
  // Covers an option with its value as a separate argument, one with '=', and a flag without a
  // value, each ahead of the command.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--short-read", "succeed", "info", file},
        std::vector<std::string>{"--short-read=succeed", "--json", "info", file},
        std::vector<std::string>{"--json", "check", file}}) {
    const CliRun run = RunProgram(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  }
  // The position of the option must not change the output either.
  EXPECT_EQ(RunProgram({"--json", "info", file}).out, RunProgram({"info", "--json", file}).out);
  // An option the command does not take is refused by the command, wherever it stands.
  const CliRun refused = RunProgram({"--format", "bgra", "info", file});
  // --format is a valid option of import, so it can be turned down only once the command is known;
  // that is why the message begins with 'corvelle-host info'.
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err.rfind("corvelle-host info: unknown option '--format'", 0), 0u)
      << refused.err;
  // 'succeed' is taken as the value of --short-read and not as the name of a command, so the
  // complaint is that there is none.
  const CliRun alone = RunProgram({"--short-read", "succeed"});
  EXPECT_EQ(alone.exitCode, 2);
  EXPECT_EQ(alone.err.rfind("corvelle-host: no command given", 0), 0u) << alone.err;
}

// JSON where the import never starts (the output folder is missing), where it succeeds and the
// file cannot be written (the frame's fields are given), and where check finds nothing.
TEST_F(InputTest, JsonOnThePathsAroundTheImport) {
  const std::string file = Put("small.tif", bytes_);
  const CliRun missing = RunProgram({"import", "--json", file, PathOf("no/such/out.pam")});
  EXPECT_EQ(missing.exitCode, 1);
  // The folder is checked before the plug-in is asked for anything, so the open and import fields
  // are null, not 0, and only writeError is filled.
  EXPECT_EQ(missing.out,
            "{\"file\":" + cli::JsonString(file) +
                ",\"out\":" + cli::JsonString(PathOf("no/such/out.pam")) +
                ",\"openResult\":null,\"openResultName\":null,\"importResult\":null,"
                "\"importResultName\":null,\"frameWidth\":null,\"frameHeight\":null,"
                "\"pixelFormat\":null,\"outFormat\":null,\"sampleBits\":null,"
                "\"clampedSamples\":null,\"writeError\":" +
                cli::JsonString("cannot write " + PathOf("no/such/out.pam") + ": the folder " +
                                PathOf("no/such") + " does not exist") +
                ",\"warnings\":[],\"refusal\":null,\"reason\":null}\n");

  // A name longer than any file system takes: the import succeeds, the write fails.
  const std::string longName = PathOf(std::string(300, 'n') + ".pam");
  // The extension is valid and the folder exists, so nothing stops the run before the write
  // itself.
  const CliRun unwritable = RunProgram({"import", "--json", file, longName});
  EXPECT_EQ(unwritable.exitCode, 1);
  // The search text ends at the opening quote of writeError: a message must be there, but its
  // wording depends on the system.
  EXPECT_NE(unwritable.out.find("\"importResult\":0,\"importResultName\":\"kImportOk\","
                                "\"frameWidth\":3,\"frameHeight\":2,\"pixelFormat\":\"bgra\","
                                "\"outFormat\":\"PAM\",\"sampleBits\":8,\"clampedSamples\":null,"
                                "\"writeError\":\""),
            std::string::npos)
      << unwritable.out;

  std::filesystem::create_directories(dir_ / "empty");
  // A folder without pictures is a failure, not an empty success, so a mistyped folder does not
  // pass for a clean check.
  const CliRun nothing = RunProgram({"check", "--json", PathOf("empty")});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_EQ(nothing.out, "{\"error\":\"no *.tif or *.tiff files under the folders given\"}\n");
  const CliRun noPlugin = RunProgram({"info", "--json", "--plugin", PathOf("none.so"), file});
  EXPECT_EQ(noPlugin.exitCode, 1);
  // Without a plug-in there is no result for any file, so the object has just an error in place of
  // the usual fields. Only its start is compared, as the loader's own reason follows.
  EXPECT_EQ(noPlugin.out.rfind("{\"error\":\"cannot load the plug-in: ", 0), 0u) << noPlugin.out;
}

}  // namespace
}  // namespace corvelle::testing
