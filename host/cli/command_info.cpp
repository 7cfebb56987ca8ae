// corvelle-host info: what the host learns about each file when it opens it.
#include <array>

#include "cli/commands.h"
#include "cli/result_text.h"

namespace corvelle::cli {

namespace {

// Opens each named file without asking for an import and prints what the plug-in says about it,
// joined with facts read from the file itself. RunInfo spools standard input if '-' is named,
// starts one session and loops over the files; each report becomes a JSON object or a block of
// text from PrintInfo. The exit code turns to kExitFailed when a file is refused, and the
// remaining files are still read.
constexpr std::array kOptions{OptionDefinition{"--plugin", true}, OptionDefinition{"--json", false},
                              OptionDefinition{"--locale", true}, kShortReadOption};

// "3 (the first is the one imported)" for a file of several images; "" for one.
std::string ImagesText(const TiffFacts& facts) {
  // A count of 0 gives no text either, so PrintInfo leaves the row out.
  if (facts.imageCount <= 1) return {};
  return GroupedNumber(facts.imageCount) + (facts.imageCountStopped ? " or more" : "") +
         " (the first is the one imported)";
}

void PrintInfo(Io& io, const FileReport& report, const TiffFacts& facts,
               const std::string& reason) {
  io.out << report.file << '\n';
  io.out << "  open:         " << ResultName(report.openResult) << " (" << report.openResult
         << ")\n";
  // A reason can come with a file that opened: it is then what an import would meet, hence the
  // label "warning". For a refused file it explains the refusal, and the block ends after it.
  if (!reason.empty())
    io.out << (report.opened() ? "  warning:      " : "  reason:       ") << reason << '\n';
  if (!report.opened()) return;
  for (const Warning& warning : facts.warnings) {
    io.out << "  warning:      " << warning.text << '\n';
  }
  if (const std::string images = ImagesText(facts); !images.empty()) {
    io.out << "  images:       " << images << '\n';
  }
  io.out << "  frame size:   " << SizeText(report) << '\n';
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
  // For "A\nB" the first pass prints "A" and sets start to 2, the second prints "B" and sets it to
  // 4, past the end. A final line break therefore adds no blank row, while an empty line in the
  // middle is kept.
  while (start < report.description.size()) {
    std::size_t end = report.description.find('\n', start);
    if (end == std::string::npos) end = report.description.size();
    io.out << (first ? "" : "                ") << report.description.substr(start, end - start)
           << '\n';
    first = false;
    start = end + 1;
  }
  // An empty description never enters the loop, so the label's own line is ended here.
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
  const bool json = parsed.Has("--json");
  if (parsed.operands.empty()) {
    if (json) JsonError(io, "no file given");
    return UsageError(io, "info", "no file given");
  }

  StandardInputSpool spool;
  if (std::string error; !SpoolStandardInputIfNamed(io, parsed.operands, &spool, &error)) {
    if (json) JsonError(io, error);
    io.err << "corvelle-host info: " << error << '\n';
    return kExitFailed;
  }
  LocaleScope locale;
  int exitCode = kExitOk;
  std::unique_ptr<HostSession> session = StartSession(io, "info", parsed, &locale, &exitCode, json);
  if (session == nullptr) return exitCode;

  for (const std::string& file : parsed.operands) {
    const std::string path = PathForPlugin(file, spool);
    // The import flag is left at its default, where check and import set it to true.
    FileReport report = session->Run(path, CycleOptions{});
    report.file = file;
    const TiffFacts facts = ExamineTiffFile(path);
    const std::string reason = ReasonLine(report, facts);
    if (json) {
      JsonObject object = InfoJson(report);
      // Null stands both for a refused file and for one in which no image was counted.
      if (report.opened() && facts.imageCount > 0) {
        object.AddInteger("imageCount", facts.imageCount);
      } else {
        object.AddNull("imageCount");
      }
      AddFailureJson(object, report, reason, report.opened() ? facts.warnings : kNoWarnings);
      io.out << object.str() << '\n';
    } else {
      PrintInfo(io, report, facts, reason);
    }
    io.out.flush();
    // Only a refusal counts as failure; warnings, or a reason on an opened file, leave the exit
    // code alone.
    if (!report.opened()) {
      ReportFileFailure(io, report, reason);
      exitCode = kExitFailed;
    }
  }
  return exitCode;
}

}  // namespace corvelle::cli
