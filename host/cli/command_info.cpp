// corvelle-host info: what the host learns about each file when it opens it.
#include <array>

#include "cli/commands.h"
#include "cli/result_text.h"

namespace corvelle::cli {

namespace {

// Runs each file through one shared session with default cycle options and prints what was
// learned, as aligned text or as one JSON object. The exit status depends on opening alone: a
// later query that fails is shown in the report but does not fail the command. A file that does
// not open is also reported on io.err, and the next file follows.
constexpr std::array kOptions{OptionDefinition{"--plugin", true}, OptionDefinition{"--json", false},
                              OptionDefinition{"--locale", true}, kShortReadOption};

void PrintInfo(Io& io, const FileReport& report) {
  io.out << report.file << '\n';
  io.out << "  open:         " << ResultName(report.openResult) << " (" << report.openResult
         << ")\n";
  // Without a successful open the remaining fields have no answers to show, so the report ends
  // after the result.
  if (!report.opened()) return;
  io.out << "  frame size:   " << SizeText(report) << '\n';
  // Each query carries its own result. If this one failed, depth and alphaKind are left out, while
  // the pixel format and description below still appear, as a value or as the failure's text.
  if (report.imageInfoResult == kResultOk) {
    io.out << "  depth:        " << report.depth << '\n';
    io.out << "  alphaKind:    " << static_cast<int>(report.alphaKind) << '\n';
  }
  io.out << "  pixel format: "
         << (report.pixelFormatResult == kResultOk ? PixelFormatText(report.pixelFormat)
                                                   : DescribeResult(report.pixelFormatResult))
         << '\n';
  io.out << "  description:  ";
  if (report.descriptionResult != kResultOk) {
    io.out << DescribeResult(report.descriptionResult) << '\n';
    return;
  }
  // One line of the plug-in's text a line here, aligned under the first.
  std::size_t start = 0;
  bool first = true;
  while (start < report.description.size()) {
    // For "a\nb" the passes take [0, 1) and [2, 3), then `start` is 4 and the loop ends. A final
    // newline adds no blank line: for "a\n" `start` becomes 2, the size of the text.
    std::size_t end = report.description.find('\n', start);
    if (end == std::string::npos) end = report.description.size();
    io.out << (first ? "" : "                ") << report.description.substr(start, end - start)
           << '\n';
    first = false;
    start = end + 1;
  }
  // `first` is still true only if the description was empty; the label's line then has to be ended
  // here.
  if (first) io.out << '\n';
}

}  // namespace

int RunInfo(std::span<const std::string> arguments, Io& io) {
  ParsedArguments parsed;
  if (const std::string error = ParseArguments(arguments, kOptions, &parsed); !error.empty()) {
    return UsageError(io, "info", error);
  }
  if (parsed.Has("--help")) {
    io.out << CommandHelp("info");
    return kExitOk;
  }
  if (parsed.operands.empty()) return UsageError(io, "info", "no file given");

  LocaleScope locale;
  int exitCode = kExitOk;
  std::unique_ptr<HostSession> session = StartSession(io, "info", parsed, &locale, &exitCode);
  if (session == nullptr) return exitCode;

  const bool json = parsed.Has("--json");
  for (const std::string& file : parsed.operands) {
    const FileReport report = session->Run(file, CycleOptions{});
    if (json) {
      io.out << InfoJson(report).str() << '\n';
    } else {
      PrintInfo(io, report);
    }
    // Puts the report out before any failure message for the same file reaches io.err.
    io.out.flush();
    if (!report.opened()) {
      ReportFileFailure(io, report);
      exitCode = kExitFailed;
    }
  }
  return exitCode;
}

}  // namespace corvelle::cli
