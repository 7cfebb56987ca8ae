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

// Validates the options, the output name and its folder before starting a session, so a mistake
// there costs no import. Then it runs one cycle, writes the resulting frame while the host still
// holds it, and releases it. Malformed requests give kExitUsage, while an unwritable output place,
// a failed import and a failed write give kExitFailed. The closing line describes the frame
// received.
constexpr std::array kOptions{OptionDefinition{"--plugin", true},
                              OptionDefinition{"--format", true}, kShortReadOption};

// What stops the output from being written before anything is imported, or "".
std::string OutputProblem(const std::filesystem::path& out) {
  // Passing an error code selects the overloads that do not throw. A path that cannot be examined
  // then counts as no directory: harmless in the first test, and reported as a missing folder in
  // the second.
  std::error_code code;
  if (std::filesystem::is_directory(out, code)) return "it is a folder";
  // A bare name such as "out.png" has an empty parent path, which would fail the directory test,
  // so the current directory stands in for it.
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
  // Tested after --help, so help works without operands. An unknown option still takes precedence,
  // since parsing has already returned its error.
  if (parsed.operands.size() != 2) {
    return UsageError(
        io, "import",
        parsed.operands.size() < 2 ? "give a FILE and an OUT file" : "too many arguments");
  }
  const std::string& file = parsed.operands[0];
  const std::string& outName = parsed.operands[1];

  CycleOptions options;
  options.import = true;
  // Without --format, `options.format` keeps its default. The comparison is case-sensitive because
  // the two names differ only in the case of the first letter: "bgra" selects 8 bits and "Bgra"
  // 16.
  if (const auto format = parsed.values.find("--format"); format != parsed.values.end()) {
    if (format->second == "bgra") {
      options.format = VEXL_PIXEL_FORMAT_BGRA8;
    } else if (format->second == "Bgra") {
      options.format = VEXL_PIXEL_FORMAT_BGRA16;
    } else {
      return UsageError(io, "import", "--format takes bgra or Bgra, not '" + format->second + "'");
    }
  }
  const std::filesystem::path out = PathFromUtf8(outName);
  // The extension alone decides the file kind; there is no option for it.
  const std::optional<ImageKind> kind = ImageKindForPath(out);
  if (!kind.has_value()) {
    return UsageError(io, "import", "OUT must end in .pam or .png: " + outName);
  }
  // Found out here, before the import, so that a build without PNG support does not do the work
  // and then fail to write.
  if (*kind == ImageKind::kPng && !PngSupported()) {
    return UsageError(io, "import",
                      "this build writes no PNG files (it has no libpng); write a .pam file");
  }
  std::error_code code;
  if (std::filesystem::is_directory(PathFromUtf8(file), code)) {
    return UsageError(io, "import",
                      file + " is a folder; import reads one file (check takes folders)");
  }
  // The request itself is well formed, so this is kExitFailed and not a usage error. The folder
  // can still change before the write, which is why WriteImageFile's outcome is checked too.
  if (const std::string problem = OutputProblem(out); !problem.empty()) {
    io.err << "corvelle-host import: cannot write " << outName << ": " << problem << '\n';
    return kExitFailed;
  }

  LocaleScope locale;
  int exitCode = kExitOk;
  std::unique_ptr<HostSession> session = StartSession(io, "import", parsed, &locale, &exitCode);
  if (session == nullptr) return exitCode;

  const FileReport report = session->Run(file, options);
  if (FinalResult(report) != kResultOk) {
    ReportFileFailure(io, report);
    return kExitFailed;
  }
  if (report.frame == nullptr) {
    // Success without a frame would leave nothing to write; it is the plug-in's fault.
    io.err << file << ": import failed: the plug-in reported " << DescribeResult(kResultOk)
           << " but the host holds no frame\n";
    return kExitFailed;
  }
  const FrameView frame = ViewOfFrame(report.frame);
  // Must come before ReleaseFrames, since the view refers to the host's frame. Afterwards only the
  // view's own width, height and pixel format are read.
  const WriteOutcome written = WriteImageFile(out, *kind, frame);
  session->ReleaseFrames();
  if (!written.ok) {
    io.err << "corvelle-host import: cannot write " << outName << ": " << written.error << '\n';
    return kExitFailed;
  }
  // Clamping is a warning only: the file has been written and the command still ends with kExitOk.
  if (written.clampedSamples != 0) {
    io.err << "corvelle-host import: warning: " << written.clampedSamples
           << " samples were above the frame format's maximum of " << SampleMax(frame.pixelFormat)
           << " and were written as the maximum\n";
  }
  io.out << "Wrote " << outName << " (" << frame.width << " x " << frame.height << ", "
         << PixelFormatText(frame.pixelFormat) << " frame, "
         << (*kind == ImageKind::kPam ? "PAM" : "PNG") << ' ' << SampleBits(frame.pixelFormat)
         << "-bit RGBA)\n";
  return kExitOk;
}

}  // namespace corvelle::cli
