// corvelle-host check: opens and imports every file named or found under the folders named,
// one line a file, then how many files ended with each result.
#include <array>
#include <chrono>
#include <cstdio>
#include <map>

#include "cli/commands.h"
#include "cli/file_list.h"
#include "cli/progress.h"
#include "cli/result_text.h"

namespace corvelle::cli {

namespace {

// Runs each file through open and import in one plug-in session and tells the outcome per file and
// in total. RunCheck parses the arguments, starts the session, collects the files and loops over
// them; CheckLine or CheckJson turns each report into one line of output, while failures and
// warnings also go to the error stream. A map counts the final results for Summary. Once a path
// problem or a failed file has set the exit code to kExitFailed, nothing sets it back.
constexpr std::array kOptions{OptionDefinition{"--plugin", true}, OptionDefinition{"--json", false},
                              OptionDefinition{"--locale", true}, kShortReadOption};

std::string CheckLine(const FileReport& report) {
  const std::int32_t result = FinalResult(report);
  const std::string compression = report.opened() ? CompressionWord(report.description) : "-";
  char line[160];
  // A very long compression text is cut where the buffer ends, at 159 characters. The file name is
  // appended afterwards as a string, so it stays whole.
  std::snprintf(line, sizeof line, "%-26s %-13s %-14s %9s ms  ", ResultName(result).c_str(),
                SizeText(report).c_str(), compression.c_str(), FormatFixed(report.ms, 2).c_str());
  return line + report.file;
}

JsonObject CheckJson(const FileReport& report, const std::string& reason,
                     const std::vector<Warning>& warnings) {
  JsonObject object = InfoJson(report);
  if (report.importResult.has_value()) {
    object.AddInteger("importResult", *report.importResult)
        .AddString("importResultName", ResultName(*report.importResult));
  } else {
    object.AddNull("importResult").AddNull("importResultName");
  }
  object.AddNumber("ms", report.ms, 3);
  AddFailureJson(object, report, reason, warnings);
  return object;
}

// "3 files checked: 2 kImportOk, 1 kImportBadFormat (29)".
std::string Summary(std::size_t files, const std::map<std::int32_t, std::size_t>& counts) {
  std::string text = std::to_string(files) + (files == 1 ? " file" : " files") + " checked";
  const char* separator = ": ";
  // The map is ordered by result code, so the counts come out in ascending order of code. With no
  // files the loop does not run and the text is just "0 files checked".
  for (const auto& [result, count] : counts) {
    text += separator + std::to_string(count) + " " + ResultName(result);
    if (result != kResultOk) text += " (" + std::to_string(result) + ")";
    separator = ", ";
  }
  return text;
}

}  // namespace

int RunCheck(std::span<const std::string> arguments, Io& io) {
  ParsedArguments parsed;
  if (const std::string error = ParseArguments(arguments, kOptions, &parsed); !error.empty()) {
    return UsageError(io, "check", error);
  }
  if (parsed.Has("--help")) {
    io.out << CommandHelp("check");
    return kExitOk;
  }
  if (parsed.operands.empty()) {
    if (parsed.Has("--json")) JsonError(io, "no file or folder given");
    return UsageError(io, "check", "no file or folder given");
  }

  const bool json = parsed.Has("--json");
  // Declared before the session, so it is destroyed after it: a loaded translation table stays in
  // place until the session is gone.
  LocaleScope locale;
  int exitCode = kExitOk;
  std::unique_ptr<HostSession> session =
      StartSession(io, "check", parsed, &locale, &exitCode, json);
  if (session == nullptr) return exitCode;

  const FileList list = CollectFiles(parsed.operands);
  // A problem in the list makes the run fail, yet the files that were found are still checked.
  for (const std::string& problem : list.problems) {
    if (json) JsonError(io, problem);
    io.err << problem << '\n';
    exitCode = kExitFailed;
  }
  if (list.files.empty() && list.problems.empty()) {
    // Nothing was checked, so nothing can be said to be fine.
    const std::string message = "no *.tif or *.tiff files under the folders given";
    if (json) JsonError(io, message);
    io.err << "corvelle-host check: " << message << '\n';
    exitCode = kExitFailed;
  }
  ProgressBar progress(io.err, list.files.size(),
                       io.errIsTerminal && list.files.size() > kProgressBarMinimumFiles);
  std::map<std::int32_t, std::size_t> counts;
  CycleOptions options;
  options.import = true;
  for (std::size_t i = 0; i < list.files.size(); ++i) {
    progress.Show(i);
    const FileReport report = session->Run(list.files[i], options);
    session->ReleaseFrames();
    // The bar is cleared before a result is written, so the two do not mix on a terminal.
    progress.Clear();
    const std::int32_t result = FinalResult(report);
    const TiffFacts facts = ExamineTiffFile(list.files[i]);
    const std::string reason = result != kResultOk ? ReasonLine(report, facts) : std::string();
    // A refused file gets its reason but no warnings.
    const std::vector<Warning>& warnings = report.opened() ? facts.warnings : kNoWarnings;
    io.out << (json ? CheckJson(report, reason, warnings).str() : CheckLine(report)) << '\n';
    // Flushed per file, so a reader at the end of a pipe gets each result as it is made.
    io.out.flush();
    ++counts[result];
    ReportWarnings(io, report.file, warnings);
    if (result != kResultOk) {
      ReportFileFailure(io, report, reason);
      exitCode = kExitFailed;
    }
  }
  progress.Clear();
  // With --json, standard output holds the objects alone; the summary goes with the diagnostics.
  (json ? io.err : io.out) << Summary(list.files.size(), counts) << '\n';
  return exitCode;
}

}  // namespace corvelle::cli
