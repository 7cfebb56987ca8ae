// What corvelle-host's commands share.
#include "cli/command_support.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "cli/result_text.h"
#include "cli/utf8.h"
#include "kavo/kavo.h"
#include "lunetta/lunetta.h"

namespace corvelle::cli {

namespace {

// Holds the steps the commands have in common: copying standard input to a temporary file, loading
// a translation, starting the plug-in session, and turning reports into text and JSON. A command
// first fills a spool if '-' is named, then calls StartSession, which applies the options in a
// fixed order. The reports from that session go through the text and JSON helpers, which take the
// reason from ReasonLine as an argument. The spool shares its path with a signal handler through
// one global buffer, so only one filled spool may exist at a time.
constexpr const char* kCompressionLabelKey =
    "$$$/Sundrel/Importers/Corvelle/Compression=Compression = ";

// The tag becomes part of a file name in LocaleScope::Load, so dots and path separators must not
// pass: "de_DE" is accepted, "../de" fails at its first character. At most 32 characters are
// allowed.
bool IsLocaleTag(const std::string& tag) {
  if (tag.empty() || tag.size() > 32) return false;
  for (const char c : tag) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// What is plainly wrong with a path the plug-in could not open, or "".
std::string PathProblem(const std::string& file) {
  if (file == kStandardInputName) return {};
  std::error_code code;
  const std::filesystem::path path = PathFromUtf8(file);
  const std::filesystem::file_status status = std::filesystem::status(path, code);
  if (status.type() == std::filesystem::file_type::not_found) return "no such file";
  if (status.type() == std::filesystem::file_type::directory) return "it is a folder";
  return {};
}

// The spool's path while it exists, for the signal handler (which may touch nothing else).
char gSpoolPath[4096] = {};

// Putting the default action back before raising the signal again lets the process end by that
// signal, as its parent expects, instead of entering this handler once more.
void RemoveSpoolAndReraise(int signal) {
  if (gSpoolPath[0] != '\0') std::remove(gSpoolPath);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

StandardInputSpool::~StandardInputSpool() { Remove(); }

void StandardInputSpool::Remove() {
  // Makes repeated calls harmless, and leaves the signal handling alone when this spool never set
  // it.
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(PathFromUtf8(path_), ignored);
  // The buffer is emptied before the handlers go, so a signal arriving in between finds nothing to
  // remove.
  gSpoolPath[0] = '\0';
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  path_.clear();
}

// Copies the stream to a new temporary file. On success path_ names the file; on failure no copy
// is left, path_ is empty and *error says why. A copy from an earlier call is removed first.
bool StandardInputSpool::Fill(std::istream& in, std::uint64_t limit, std::string* error) {
  Remove();
  std::error_code code;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(code);
  if (code) {
    *error = "no temporary folder to copy it to (" + code.message() + ")";
    return false;
  }
  std::random_device random;
  const std::filesystem::path path =
      folder / ("corvelle-stdin-" + std::to_string(random()) + std::to_string(random()) + ".tif");
  const std::string utf8 = PathToUtf8(path);
  // The test is >= because the buffer also needs a terminating 0: with 4096 bytes, the longest
  // path that fits has 4095.
  if (utf8.size() >= sizeof gSpoolPath) {
    *error = "the temporary folder's path is too long: " + PathToUtf8(folder);
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    *error = "cannot create a temporary file in " + PathToUtf8(folder);
    return false;
  }
  // Set only once the file is open. From here on, a failure has to call Remove, or the copy would
  // stay until the destructor runs.
  path_ = utf8;
  std::copy(utf8.begin(), utf8.end(), gSpoolPath);
  gSpoolPath[utf8.size()] = '\0';
  // Installed after the whole path and its 0 are in the buffer, so the handler cannot meet a
  // half-written name.
  std::signal(SIGINT, RemoveSpoolAndReraise);
  std::signal(SIGTERM, RemoveSpoolAndReraise);

  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  // The last read is usually short and makes the stream fail, but gcount still gives its bytes. An
  // input of 100,000 bytes comes as 65,536 and then 34,464, after which the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::uint64_t>(in.gcount());
    if (got == 0) break;
    total += got;
    // Tested before the write, so the copy never grows past the limit; an input of exactly the
    // limit is accepted.
    if (total > limit) {
      // Closed first because Windows does not delete a file that is still open in this way.
      out.close();
      Remove();
      *error =
          "it holds more than " + GroupedNumber(limit) + " bytes, the most a TIFF file can address";
      return false;
    }
    out.write(buffer.data(), static_cast<std::streamsize>(got));
  }
  out.close();
  // Closing flushes, so a late write error shows in the state of out. For the input only bad()
  // counts, since reaching the end also sets the fail bit.
  if (in.bad() || !out) {
    Remove();
    *error = "reading it or writing the temporary copy failed";
    return false;
  }
  return true;
}

// Returns true with the spool left empty when no name is '-', so callers need no test of their
// own. Two or more '-' are refused because the stream can be consumed only once.
bool SpoolStandardInputIfNamed(Io& io, std::span<const std::string> files,
                               StandardInputSpool* spool, std::string* error) {
  const auto named = std::count(files.begin(), files.end(), kStandardInputName);
  if (named == 0) return true;
  if (named > 1) {
    *error = "'-' (standard input) can be read once";
    return false;
  }
  if (io.in == nullptr) {
    *error = "cannot read standard input: there is none";
    return false;
  }
  // Must precede the first read: text mode on Windows would change line ends and could stop early
  // at a byte 0x1A.
  if (io.makeInBinary != nullptr) io.makeInBinary();
  std::string why;
  if (!spool->Fill(*io.in, kStandardInputLimit, &why)) {
    *error = "cannot read standard input: " + why;
    return false;
  }
  return true;
}

// Gives the name that can be opened. Other names pass through unchanged, as does '-' itself while
// the spool is empty.
std::string PathForPlugin(const std::string& file, const StandardInputSpool& spool) {
  return file == kStandardInputName && !spool.path().empty() ? spool.path() : file;
}

void JsonError(Io& io, const std::string& message) {
  JsonObject object;
  object.AddString("error", message);
  io.out << object.str() << '\n';
}

// An empty command is for mistakes made before one is known: the hint then reads 'corvelle-host
// --help', and for "check" it reads 'corvelle-host check --help'.
int UsageError(Io& io, std::string_view command, const std::string& message) {
  io.err << "corvelle-host";
  if (!command.empty()) io.err << ' ' << command;
  io.err << ": " << message << "\nTry 'corvelle-host " << command << (command.empty() ? "" : " ")
         << "--help'.\n";
  return kExitUsage;
}

LocaleScope::~LocaleScope() {
  // The localizer is shared by the whole process, so only a scope that loaded a table clears it.
  if (loaded_) Lunetta::config::Localizer::Get()->ClearTable();
}

bool LocaleScope::Load(const std::string& tag, std::string* error) {
  if (!IsLocaleTag(tag)) {
    *error = "'" + tag + "' is not a locale tag (letters, digits, '-' and '_', as in 'de')";
    return false;
  }
  // The tag "de" leads to locale/de.txt beside the executable, whatever the current folder is.
  const std::filesystem::path table =
      PathFromUtf8(host::ExecutableDirectory()) / "locale" / (tag + ".txt");
  const std::string tablePath = PathToUtf8(table);
  std::error_code code;
  if (!std::filesystem::is_regular_file(table, code) ||
      !Lunetta::config::Localizer::Get()->LoadTable(tag.c_str(), tablePath.c_str())) {
    *error = "no translation for locale '" + tag + "' (looked for " + tablePath + ")";
    return false;
  }
  loaded_ = true;
  return true;
}

// Without the option, or on a bad value, the convention is kFail; only "succeed" changes it.
bool ShortReadsOption(const ParsedArguments& parsed, Kavo::testing::ShortReads* convention,
                      std::string* error) {
  *convention = Kavo::testing::ShortReads::kFail;
  const auto value = parsed.values.find(kShortReadOption.name);
  if (value == parsed.values.end() || value->second == "fail") return true;
  if (value->second == "succeed") {
    *convention = Kavo::testing::ShortReads::kSucceed;
    return true;
  }
  *error = "--short-read takes fail or succeed, not '" + value->second + "'";
  return false;
}

// A null return means the error has been printed and *exitCode set, so the caller just returns it:
// kExitUsage for a bad option value or locale, kExitFailed for a plug-in that does not load. On
// success *exitCode is untouched. The locale is loaded first, so its table is in place when the
// plug-in starts.
std::unique_ptr<HostSession> StartSession(Io& io, std::string_view command,
                                          const ParsedArguments& parsed, LocaleScope* locale,
                                          int* exitCode, bool json) {
  Kavo::testing::ShortReads shortReads = Kavo::testing::ShortReads::kFail;
  if (std::string error; !ShortReadsOption(parsed, &shortReads, &error)) {
    if (json) JsonError(io, error);
    *exitCode = UsageError(io, command, error);
    return nullptr;
  }
  if (const auto tag = parsed.values.find("--locale"); tag != parsed.values.end()) {
    std::string error;
    if (!locale->Load(tag->second, &error)) {
      if (json) JsonError(io, error);
      *exitCode = UsageError(io, command, error);
      return nullptr;
    }
  }
  const auto plugin = parsed.values.find("--plugin");
  const std::string path =
      plugin != parsed.values.end() ? plugin->second : host::DefaultPluginPath();
  std::string error;
  std::unique_ptr<HostSession> session = HostSession::Start(path, &error);
  if (session == nullptr) {
    if (json) JsonError(io, "cannot load the plug-in: " + error);
    io.err << "corvelle-host " << command << ": cannot load the plug-in: " << error << '\n';
    *exitCode = kExitFailed;
    return nullptr;
  }
  // Set before the caller gets the session, so it holds from the first file on.
  session->host().SetShortReads(shortReads);
  return session;
}

std::string CompressionWord(const std::string& description) {
  std::string line = description.substr(0, description.find('\n'));
  if (line.empty()) return "-";
  Lunetta::UTF16String label16;
  Lunetta::config::Localizer::Get()->Localize(label16, kCompressionLabelKey);
  const std::string label = Kavo::MakeStdString(label16);
  // The label is looked up in the current language. With the label "Compression = ", a first line
  // of "Compression = LZW" gives "LZW". A line without the label, or with nothing after it, is
  // returned whole.
  if (!label.empty() && line.compare(0, label.size(), label) == 0 && line.size() > label.size()) {
    line.erase(0, label.size());
  }
  return line;
}

std::string FailureText(const FileReport& report) {
  const std::int32_t result = FinalResult(report);
  if (result == kResultOk) return {};
  std::string text =
      std::string(report.opened() ? "import failed" : "refused") + ": " + DescribeResult(result);
  // The path is looked at only after a refusal; once a file has opened, its path is not the
  // trouble.
  if (!report.opened()) {
    const std::string problem = PathProblem(report.file);
    if (!problem.empty()) text += " (" + problem + ")";
  }
  return text;
}

// Three cases: a failed result is explained by its own code, a successful import has no reason,
// and a file that was only opened is judged as if its import had failed.
std::string ReasonLine(const FileReport& report, const TiffFacts& facts) {
  const std::int32_t result = FinalResult(report);
  if (result != kResultOk) return ReasonFor(facts, result);
  // Opened and not imported: what the import would meet (kImportFailed, 1).
  return report.importResult.has_value() ? std::string() : ReasonFor(facts, 1);
}

void ReportFileFailure(Io& io, const FileReport& report, const std::string& reason) {
  io.err << report.file << ": " << FailureText(report) << '\n';
  if (!reason.empty()) io.err << "  " << reason << '\n';
}

void ReportWarnings(Io& io, const std::string& file, const std::vector<Warning>& warnings) {
  for (const Warning& warning : warnings) io.err << file << ": warning: " << warning.text << '\n';
}

std::string WarningsJson(const std::vector<Warning>& warnings) {
  std::string json = "[";
  for (const Warning& warning : warnings) {
    JsonObject object;
    object.AddInteger("tag", warning.tag)
        .AddInteger("value", warning.value)
        .AddString("text", warning.text);
    // The opening bracket alone has size 1, so a comma precedes each object but the first. An
    // empty list gives "[]".
    json += (json.size() > 1 ? "," : "") + object.str();
  }
  return json + "]";
}

// Adds all three keys in each case, with null for an empty text. A reason may stand beside a null
// refusal when a file opened but was not imported.
void AddFailureJson(JsonObject& object, const FileReport& report, const std::string& reason,
                    const std::vector<Warning>& warnings) {
  object.AddRaw("warnings", WarningsJson(warnings));
  if (const std::string failure = FailureText(report); !failure.empty()) {
    object.AddString("refusal", failure);
  } else {
    object.AddNull("refusal");
  }
  if (!reason.empty()) {
    object.AddString("reason", reason);
  } else {
    object.AddNull("reason");
  }
}

// Each query of an opened file has its own result code, so one may fail while the others hold. The
// keys for a failed query, or for a refused file, are still added as null, which keeps the shape
// of the object constant.
JsonObject InfoJson(const FileReport& report) {
  JsonObject object;
  object.AddString("file", report.file);
  object.AddInteger("openResult", report.openResult);
  object.AddString("openResultName", ResultName(report.openResult));
  const bool opened = report.opened();
  const bool sized = opened && report.frameSizeResult == kResultOk;
  const bool informed = opened && report.imageInfoResult == kResultOk;
  if (sized) {
    object.AddInteger("frameWidth", report.frameWidth)
        .AddInteger("frameHeight", report.frameHeight);
  } else {
    object.AddNull("frameWidth").AddNull("frameHeight");
  }
  if (informed) {
    object.AddInteger("depth", report.depth).AddInteger("alphaKind", report.alphaKind);
  } else {
    object.AddNull("depth").AddNull("alphaKind");
  }
  if (opened && report.pixelFormatResult == kResultOk) {
    object.AddString("pixelFormat", PixelFormatText(report.pixelFormat));
  } else {
    object.AddNull("pixelFormat");
  }
  if (opened && report.descriptionResult == kResultOk) {
    object.AddString("description", report.description);
  } else {
    object.AddNull("description");
  }
  return object;
}

std::string SizeText(const FileReport& report) {
  // The sizes are read only if the query for them succeeded; otherwise "-" fills the column.
  if (!report.opened() || report.frameSizeResult != kResultOk) return "-";
  return std::to_string(report.frameWidth) + " x " + std::to_string(report.frameHeight);
}

}  // namespace corvelle::cli
