// corvelle-host bench: times the host's whole cycle over each file (open, frame size, pixel
// format, import, dispose), after one warm-up.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "cli/commands.h"
#include "cli/result_text.h"

namespace corvelle::cli {

namespace {

constexpr std::array kOptions{OptionDefinition{"--plugin", true},
                              OptionDefinition{"--repeat", true}, OptionDefinition{"--json", false},
                              kShortReadOption};
constexpr int kDefaultRepeat = 10;
constexpr int kMaxRepeat = 1000000;

// Sorts its own copy, so the caller's times keep their order. The values must not be empty: the
// even case would index before the start. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int RunBench(std::span<const std::string> arguments, Io& io) {
  ParsedArguments parsed;
  if (const std::string error = ParseArguments(arguments, kOptions, &parsed); !error.empty()) {
    return UsageError(io, "bench", error);
  }
  if (parsed.Has("--help")) {
    io.out << CommandHelp("bench");
    return kExitOk;
  }
  if (parsed.operands.empty()) return UsageError(io, "bench", "no file given");
  int repeat = kDefaultRepeat;
  if (const auto value = parsed.values.find("--repeat"); value != parsed.values.end()) {
    const std::string& text = value->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), repeat);
    // A number too large for int sets the error, and trailing text as in "10x" leaves the end
    // short of the text's end. The lower bound of 1 also guarantees at least one time to evaluate
    // below.
    if (error != std::errc() || end != text.data() + text.size() || repeat < 1 ||
        repeat > kMaxRepeat) {
      return UsageError(io, "bench",
                        "--repeat takes a whole number from 1 to 1000000, not '" + text + "'");
    }
  }

  const bool json = parsed.Has("--json");
  // Declared before the session, so it is destroyed after it.
  LocaleScope locale;
  int exitCode = kExitOk;
  std::unique_ptr<HostSession> session =
      StartSession(io, "bench", parsed, &locale, &exitCode, json);
  if (session == nullptr) return exitCode;

  // --json for a file that could not be timed: no times, and why.
  auto untimed = [&](const FileReport& report, const std::string& reason) {
    JsonObject object;
    // The same keys as in a timed file's object, so that each JSON line can be read alike.
    object.AddString("file", report.file).AddNull("minMs").AddNull("medianMs").AddNull("mpixPerS");
    AddFailureJson(object, report, reason, kNoWarnings);
    io.out << object.str() << '\n';
  };
  for (const std::string& file : parsed.operands) {
    // The warm-up also learns the size, and stops a file that does not import.
    CycleOptions options;
    options.import = true;
    const FileReport warmUp = session->Run(file, options);
    // The warm-up's frames are released before the timed cycles begin.
    session->ReleaseFrames();
    if (FinalResult(warmUp) != kResultOk) {
      const std::string reason = ReasonLine(warmUp, ExamineTiffFile(file));
      if (json) untimed(warmUp, reason);
      ReportFileFailure(io, warmUp, reason);
      // The failure stays in the exit status while the remaining files are still timed; no later
      // success resets it.
      exitCode = kExitFailed;
      continue;
    }
    std::vector<double> times;
    std::int32_t result = kResultOk;
    // The first failing cycle ends the runs. Its time is stored as well, but the branch below
    // leaves before the times are used.
    for (int i = 0; i < repeat && result == kResultOk; ++i) {
      double ms = 0;
      result = session->TimedCycle(file, &ms);
      times.push_back(ms);
    }
    if (result != kResultOk) {
      if (json) {
        // The warm-up succeeded, so its report serves for the file's details and only the import
        // result is replaced by the failing one.
        FileReport failed = warmUp;
        failed.importResult = result;
        untimed(failed, {});
      }
      io.err << file << ": failed during the timed runs: " << DescribeResult(result) << '\n';
      exitCode = kExitFailed;
      continue;
    }
    const double minMs = *std::min_element(times.begin(), times.end());
    const double medianMs = Median(times);
    // Both sides become double before the product, which therefore cannot overflow an integer. A
    // 4000 x 3000 frame is 12 megapixels; at a median of 50 ms the rate is 12 / 0.05 = 240 Mpix/s.
    const double megapixels =
        static_cast<double>(warmUp.frameWidth) * static_cast<double>(warmUp.frameHeight) / 1e6;
    // An image imported in no measurable time has no meaningful rate.
    const double mpixPerS = medianMs > 0 ? megapixels / (medianMs / 1000) : 0;
    if (json) {
      JsonObject object;
      object.AddString("file", file)
          .AddNumber("minMs", minMs, 3)
          .AddNumber("medianMs", medianMs, 3)
          .AddNumber("mpixPerS", mpixPerS, 2);
      io.out << object.str() << '\n';
    } else {
      char line[160];
      // Only the size and the figures go through the fixed buffer, where snprintf would cut off an
      // overlong line. The file name is streamed after it, so a path of any length is printed
      // whole.
      std::snprintf(line, sizeof line, "%-13s min %9s ms  median %9s ms  %9s Mpix/s  ",
                    SizeText(warmUp).c_str(), FormatFixed(minMs, 3).c_str(),
                    FormatFixed(medianMs, 3).c_str(), FormatFixed(mpixPerS, 2).c_str());
      io.out << line << file << '\n';
    }
    // Flushed per file, so each result can be seen while the next file is still running.
    io.out.flush();
  }
  return exitCode;
}

}  // namespace corvelle::cli
