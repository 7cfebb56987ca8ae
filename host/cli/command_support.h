// What corvelle-host's commands share: streams, exit codes, the locale, the session, and the
// way results are reported.
#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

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
};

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
// null with *exitCode set.
std::unique_ptr<HostSession> StartSession(Io& io, std::string_view command,
                                          const ParsedArguments& parsed, LocaleScope* locale,
                                          int* exitCode);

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

// On err, for a file the plug-in refused or failed to import: "FILE: <FailureText>", and the
// reason (when there is one) indented on the next line.
void ReportFileFailure(Io& io, const FileReport& report, const std::string& reason);

// info's JSON keys: file, openResult, openResultName, frameWidth, frameHeight, depth, alphaKind,
// pixelFormat, description (null where the file did not open or the selector gave no answer).
JsonObject InfoJson(const FileReport& report);
// The keys every command adds after its own: refusal (FailureText) and reason (ReasonLine), each
// null when empty.
void AddFailureJson(JsonObject& object, const FileReport& report, const std::string& reason);

// "640 x 360"-style size of an opened file, "-" otherwise.
std::string SizeText(const FileReport& report);

}  // namespace corvelle::cli
