// What corvelle-host's commands share: streams, exit codes, the locale, the session, and the
// way results are reported.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/host_session.h"
#include "cli/json_writer.h"
#include "cli/tiff_facts.h"

namespace corvelle::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a file was refused or failed, or nothing could be done
inline constexpr int kExitUsage = 2;   // the command line is wrong

struct Io {
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // a progress bar is drawn on err only when it is a terminal
  // Puts `out` into binary mode before a frame is written to it (standard output on Windows,
  // which otherwise turns each 0x0A byte into 0D 0A); null where nothing needs doing.
  void (*makeOutBinary)() = nullptr;
  // Standard input, for the FILE '-' (null: there is none), and what puts it into binary mode
  // before it is read (Windows); null where nothing needs doing.
  std::istream* in = nullptr;
  void (*makeInBinary)() = nullptr;
};

// The FILE operand that names standard input.
inline constexpr std::string_view kStandardInputName = "-";

// The most bytes read from standard input: a classic TIFF addresses its parts with 32-bit
// offsets, so a file cannot use more than 4 GiB.
inline constexpr std::uint64_t kStandardInputLimit = std::uint64_t{1} << 32;

// Standard input copied to a temporary file, since the plug-in opens files by path and seeks in
// them, which a pipe cannot do. The file is removed when the object goes away (on every return
// and exception), and by a handler of SIGINT and SIGTERM while it exists.
class StandardInputSpool {
 public:
  StandardInputSpool() = default;
  ~StandardInputSpool();
  StandardInputSpool(const StandardInputSpool&) = delete;
  StandardInputSpool& operator=(const StandardInputSpool&) = delete;

  // Copies all of `in` (at most `limit` bytes) to a new file in the temporary folder. False with
  // *error, and no file left, when it cannot be written or `in` holds more than `limit` bytes.
  bool Fill(std::istream& in, std::uint64_t limit, std::string* error);
  // The temporary file's path (UTF-8), "" before Fill succeeded.
  const std::string& path() const { return path_; }

 private:
  void Remove();
  std::string path_;
};

// For a command that takes FILE operands: fills `spool` from io.in when '-' is among them.
// False with *error when '-' is given twice, there is no standard input, or it cannot be copied.
bool SpoolStandardInputIfNamed(Io& io, std::span<const std::string> files,
                               StandardInputSpool* spool, std::string* error);
// The path the plug-in opens for a FILE operand: the spool's for '-', the operand otherwise.
std::string PathForPlugin(const std::string& file, const StandardInputSpool& spool);

// Prints a JSON object {"error": MESSAGE} on out, for a --json run that stops before any file
// could be reported.
void JsonError(Io& io, const std::string& message);

// Prints "corvelle-host COMMAND: MESSAGE" and the hint to --help on err; returns kExitUsage.
int UsageError(Io& io, std::string_view command, const std::string& message);

// --short-read fail|succeed, which every command accepts: how the simulated host's file object
// reports a read that the end of the file cuts short (a failure, the default, or success with
// the short count).
inline constexpr OptionDefinition kShortReadOption{"--short-read", true};
// The convention --short-read names (kFail when it is not given); false with *error when its
// value is neither "fail" nor "succeed".
bool ShortReadsOption(const ParsedArguments& parsed, Kavo::testing::ShortReads* convention,
                      std::string* error);

// A translation table loaded into the localizer for the life of the object; the localizer goes
// back to its default texts afterwards.
class LocaleScope {
 public:
  LocaleScope() = default;
  ~LocaleScope();
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;
  // Loads locale/<tag>.txt from beside the program. A tag is letters, digits, '-' and '_' (so it
  // cannot name a file elsewhere). False with *error when it is not one or there is no table.
  bool Load(const std::string& tag, std::string* error);

 private:
  bool loaded_ = false;
};

// Loads --locale (when given), starts the session on --plugin (or the plug-in beside the
// program) and gives its host the --short-read convention. On failure prints why and returns
// null with *exitCode set (and, with `json`, the reason as a JSON object on out as well).
std::unique_ptr<HostSession> StartSession(Io& io, std::string_view command,
                                          const ParsedArguments& parsed, LocaleScope* locale,
                                          int* exitCode, bool json = false);

// No warnings, for a file that did not open.
inline const std::vector<Warning> kNoWarnings;

// The compression word of a description ("LZW" from "Compression = LZW\n..."): its first line
// without the localised label; the whole first line when the label is not there; "-" when the
// description is empty.
std::string CompressionWord(const std::string& description);

// What the plug-in's answer was for a file it refused (stage "refused") or failed to import
// (stage "import failed"): "STAGE: kImportBadFormat (29): <meaning>" and, for a file that could
// not be opened, what is wrong with the path when something plainly is; "" for success.
std::string FailureText(const FileReport& report);

// The line of what the file holds that goes with the plug-in's answer (see tiff_facts.h): for a
// refused or failed file, what explains its result; for a file that opened and was not imported,
// what will make its import fail; "" when the file shows nothing of the kind.
std::string ReasonLine(const FileReport& report, const TiffFacts& facts);

// On err, one line "FILE: warning: TEXT" a warning.
void ReportWarnings(Io& io, const std::string& file, const std::vector<Warning>& warnings);

// The warnings as a JSON array of {"tag":N,"value":N,"text":"..."}.
std::string WarningsJson(const std::vector<Warning>& warnings);

// On err, for a file the plug-in refused or failed to import: "FILE: <FailureText>", and the
// reason (when there is one) indented on the next line.
void ReportFileFailure(Io& io, const FileReport& report, const std::string& reason);

// info's JSON keys: file, openResult, openResultName, frameWidth, frameHeight, depth, alphaKind,
// pixelFormat, description (null where the file did not open or the selector gave no answer).
JsonObject InfoJson(const FileReport& report);
// The keys every command adds after its own: warnings (an array, empty where there are none),
// refusal (FailureText) and reason (ReasonLine), each null when empty.
void AddFailureJson(JsonObject& object, const FileReport& report, const std::string& reason,
                    const std::vector<Warning>& warnings);

// "640 x 360"-style size of an opened file, "-" otherwise.
std::string SizeText(const FileReport& report);

}  // namespace corvelle::cli
