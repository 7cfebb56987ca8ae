// corvelle-host import: imports one file as the host would and writes the frame as PAM or PNG.
#include <array>
#include <filesystem>
#include <system_error>

#include "cli/commands.h"
#include "cli/image_file.h"
#include "cli/result_text.h"
#include "cli/utf8.h"

namespace corvelle::cli {

namespace {

// Runs one file through the plug-in and saves the resulting frame to a file or to standard output.
// RunImport settles what can be settled early (arguments, output kind, output folder, spooled
// input) before it starts the session, then imports, writes the frame and releases it. One JSON
// object is built up along the way by small lambdas. From the output folder check on, apart from a
// session that does not start, each way out adds the same set of keys, with null where there is no
// value.
constexpr std::array kOptions{OptionDefinition{"--plugin", true},
                              OptionDefinition{"--format", true}, OptionDefinition{"--json", false},
                              kShortReadOption};

// OUT "-": the frame goes to standard output as PAM.
constexpr const char* kStandardOutput = "-";

// What stops the output from being written before anything is imported, or "".
std::string OutputProblem(const std::filesystem::path& out) {
  std::error_code code;
  if (std::filesystem::is_directory(out, code)) return "it is a folder";
  const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : ".";
  if (!std::filesystem::is_directory(folder, code)) {
    return "the folder " + PathToUtf8(folder) + " does not exist";
  }
  return {};
}

}  // namespace

int RunImport(std::span<const std::string> arguments, Io& io) {
  ParsedArguments parsed;
  if (const std::string error = ParseArguments(arguments, kOptions, &parsed); !error.empty()) {
    return UsageError(io, "import", error);
  }
  if (parsed.Has("--help")) {
    io.out << CommandHelp("import");
    return kExitOk;
  }
  const bool json = parsed.Has("--json");
  // With --json a usage mistake is told twice: as an object on standard output and as text on the
  // error stream.
  auto usage = [&](const std::string& message) {
    if (json) JsonError(io, message);
    return UsageError(io, "import", message);
  };
  if (parsed.operands.size() != 2) {
    return usage(parsed.operands.size() < 2 ? "give a FILE and an OUT file" : "too many arguments");
  }
  const std::string& file = parsed.operands[0];
  const std::string& outName = parsed.operands[1];
  const bool toStandardOutput = outName == kStandardOutput;
  if (toStandardOutput && json) {
    return usage("--json and OUT '-' both write to standard output; name an OUT file");
  }

  CycleOptions options;
  options.import = true;
  if (const auto format = parsed.values.find("--format"); format != parsed.values.end()) {
    // The two values differ only in the case of the first letter: "bgra" asks for 8 bits a sample,
    // "Bgra" for 16. Without the option, options.format keeps its default.
    if (format->second == "bgra") {
      options.format = VEXL_PIXEL_FORMAT_BGRA8;
    } else if (format->second == "Bgra") {
      options.format = VEXL_PIXEL_FORMAT_BGRA16;
    } else {
      return usage("--format takes bgra or Bgra, not '" + format->second + "'");
    }
  }
  const std::filesystem::path out = PathFromUtf8(outName);
  const std::optional<ImageKind> kind =
      toStandardOutput ? std::optional(ImageKind::kPam) : ImageKindForPath(out);
  if (!kind.has_value()) return usage("OUT must end in .pam or .png, or be '-': " + outName);
  if (*kind == ImageKind::kPng && !PngSupported()) {
    return usage("this build writes no PNG files (it has no libpng); write a .pam file");
  }
  std::error_code code;
  // A missing file is not caught here: the query is then false, and the plug-in's open result
  // reports it later.
  if (file != kStandardInputName && std::filesystem::is_directory(PathFromUtf8(file), code)) {
    return usage(file + " is a folder; import reads one file (check takes folders)");
  }

  // --json: one object with the plug-in's results and what was written (null where nothing was).
  JsonObject object;
  object.AddString("file", file).AddString("out", outName);
  // Takes null when the run stopped before the import; both results are then null. With a report,
  // the open result is there in any case, and the import result is null if the report has none.
  auto addResults = [&object](const FileReport* report) {
    if (report == nullptr) {
      object.AddNull("openResult").AddNull("openResultName");
    } else {
      object.AddInteger("openResult", report->openResult)
          .AddString("openResultName", ResultName(report->openResult));
    }
    if (report != nullptr && report->importResult.has_value()) {
      object.AddInteger("importResult", *report->importResult)
          .AddString("importResultName", ResultName(*report->importResult));
    } else {
      object.AddNull("importResult").AddNull("importResultName");
    }
  };
  // The error is empty when the import itself failed: "refusal" and "reason" then tell why, and
  // writeError stays null.
  auto addNotWritten = [&object](const std::string& error) {
    object.AddNull("frameWidth").AddNull("frameHeight").AddNull("pixelFormat");
    object.AddNull("outFormat").AddNull("sampleBits").AddNull("clampedSamples");
    if (error.empty()) {
      object.AddNull("writeError");
    } else {
      object.AddString("writeError", error);
    }
  };
  // For failures found before the plug-in is started. The message lands in writeError, since there
  // is no report from which a refusal could be made.
  auto stopBeforeImport = [&](const std::string& message) {
    io.err << "corvelle-host import: " << message << '\n';
    if (json) {
      addResults(nullptr);
      addNotWritten(message);
      object.AddRaw("warnings", "[]").AddNull("refusal").AddNull("reason");
      io.out << object.str() << '\n';
    }
    return kExitFailed;
  };
  if (!toStandardOutput) {
    if (const std::string problem = OutputProblem(out); !problem.empty()) {
      return stopBeforeImport("cannot write " + outName + ": " + problem);
    }
  }
  // Owns the temporary copy of standard input. Declared before the session, it is destroyed after
  // it, so the copy exists for as long as the session does.
  StandardInputSpool spool;
  // FILE alone: OUT '-' is standard output.
  if (std::string error; !SpoolStandardInputIfNamed(
          io, std::span<const std::string>(parsed.operands).first(1), &spool, &error)) {
    return stopBeforeImport(error);
  }

  LocaleScope locale;
  int exitCode = kExitOk;
  std::unique_ptr<HostSession> session =
      StartSession(io, "import", parsed, &locale, &exitCode, json);
  if (session == nullptr) return exitCode;

  const std::string path = PathForPlugin(file, spool);
  FileReport report = session->Run(path, options);
  // Run was given the path for the plug-in, which for '-' is the temporary copy. Putting the name
  // from the command line back makes the messages and the JSON show '-'.
  report.file = file;
  const TiffFacts facts = ExamineTiffFile(path);
  const std::vector<Warning>& warnings = report.opened() ? facts.warnings : kNoWarnings;
  ReportWarnings(io, file, warnings);
  addResults(&report);

  if (FinalResult(report) != kResultOk) {
    const std::string reason = ReasonLine(report, facts);
    ReportFileFailure(io, report, reason);
    if (json) {
      addNotWritten({});
      AddFailureJson(object, report, reason, warnings);
      io.out << object.str() << '\n';
    }
    return kExitFailed;
  }
  if (report.frame == nullptr) {
    // Success without a frame would leave nothing to write; it is the plug-in's fault.
    const std::string error =
        "the plug-in reported " + DescribeResult(kResultOk) + " but the host holds no frame";
    io.err << file << ": import failed: " << error << '\n';
    if (json) {
      addNotWritten(error);
      AddFailureJson(object, report, {}, warnings);
      io.out << object.str() << '\n';
    }
    return kExitFailed;
  }
  const FrameView frame = ViewOfFrame(report.frame);
  WriteOutcome written;
  // Settled before the stream is switched to binary, so that an empty frame puts no bytes on
  // standard output.
  if (toStandardOutput && (frame.width == 0 || frame.height == 0)) {
    written.error = "the image is empty (" + std::to_string(frame.width) + " x " +
                    std::to_string(frame.height) + ")";
  } else if (toStandardOutput) {
    // In text mode Windows turns each byte 0x0A into two bytes, which would spoil the binary
    // samples. The hook may be null.
    if (io.makeOutBinary != nullptr) io.makeOutBinary();
    written = WritePam(io.out, frame);
    io.out.flush();
    // Buffered bytes may fail only at the flush, so the stream is tested after it, and an outcome
    // that looked good is replaced by a failure.
    if (written.ok && !io.out) written = WriteOutcome{false, "writing failed", 0};
  } else {
    written = WriteImageFile(out, *kind, frame);
  }
  // Must come after the write, which reads the pixels through the view. What follows needs only
  // the view's size and pixel format.
  session->ReleaseFrames();
  const char* target = toStandardOutput ? "standard output" : outName.c_str();
  const char* outFormat = *kind == ImageKind::kPam ? "PAM" : "PNG";
  // The frame the import gave, whether or not it could be written.
  auto addFrame = [&] {
    object.AddInteger("frameWidth", frame.width).AddInteger("frameHeight", frame.height);
    object.AddString("pixelFormat", PixelFormatText(frame.pixelFormat));
    object.AddString("outFormat", outFormat)
        .AddInteger("sampleBits", SampleBits(frame.pixelFormat));
  };
  // The import succeeded here, so the JSON still describes the frame, with "refusal" null and the
  // cause in writeError.
  if (!written.ok) {
    io.err << "corvelle-host import: cannot write " << target << ": " << written.error << '\n';
    if (json) {
      addFrame();
      object.AddNull("clampedSamples").AddString("writeError", written.error);
      AddFailureJson(object, report, {}, warnings);
      io.out << object.str() << '\n';
    }
    return kExitFailed;
  }
  // Clamped samples bring a warning only; the file is written and the exit code stays kExitOk.
  if (written.clampedSamples != 0) {
    io.err << "corvelle-host import: warning: " << written.clampedSamples
           << " samples were above the frame format's maximum of " << SampleMax(frame.pixelFormat)
           << " and were written as the maximum\n";
  }
  if (json) {
    addFrame();
    object.AddInteger("clampedSamples", static_cast<std::int64_t>(written.clampedSamples));
    object.AddNull("writeError");
    AddFailureJson(object, report, {}, warnings);
    io.out << object.str() << '\n';
  } else if (!toStandardOutput) {
    // Standard output holds the frame alone.
    io.out << "Wrote " << outName << " (" << frame.width << " x " << frame.height << ", "
           << PixelFormatText(frame.pixelFormat) << " frame, " << outFormat << ' '
           << SampleBits(frame.pixelFormat) << "-bit RGBA)\n";
  }
  return kExitOk;
}

}  // namespace corvelle::cli
