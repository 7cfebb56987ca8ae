// corvelle-host's help texts.
#include <string>
#include <string_view>

#include "cli/commands.h"

namespace corvelle::cli {

namespace {

// Builds the program's help and each command's by joining paragraphs shared by several commands
// with text that belongs to one. Nothing is printed and no state is kept; a caller gets a finished
// string. The texts repeat option names, defaults, JSON keys and exit codes by hand, and the
// compiler does not check them, so a change in behaviour has to be carried into them as well.
constexpr const char* kPluginOption =
    "  --plugin LIB   the plug-in library to load (default: the one beside this program)\n";
// Joined into the help of info and check only, the two commands whose usage lines show --locale.
constexpr const char* kLocaleOption =
    "  --locale TAG   show the plug-in's texts in this language (locale/TAG.txt beside this\n"
    "                 program; 'de' is shipped)\n";
// Joined into info, import, check and bench. ProgramHelp and scan word the same option themselves,
// so a change to its values or default touches three texts.
constexpr const char* kShortReadHelp =
    "  --short-read fail|succeed\n"
    "                 how the host's file object reports a read that the end of the file cuts\n"
    "                 short: as a failure (fail, the default) or as success with the short\n"
    "                 count (succeed); the plug-in must give the same answers under both\n";
// The numbers are those of kExitOk, kExitFailed and kExitUsage. Scan does not use this paragraph
// because its statuses speak of resources in a library, not of files opened.
constexpr const char* kExitStatus =
    "Exit status: 0 when every file opened (and imported), 1 when any was refused or failed,\n"
    "2 when the command line is wrong. Warnings do not change it.\n";
// Ends in a line break but no blank line, so whatever follows it supplies its own spacing:
// ProgramHelp runs straight on into the exit status, the commands add a blank line before their
// options.
constexpr const char* kWarnings =
    "A 'warning:' line (and in JSON the warnings array of {tag, value, text}) names each field\n"
    "that the importer reads differently from other readers, with what the host gets.\n";
// The 4 GiB repeats kStandardInputLimit (1 << 32 bytes), so the two have to change together. Only
// info and import include this paragraph.
constexpr const char* kStandardInput =
    "FILE '-' reads standard input: it is copied to a temporary file (at most 4 GiB, the most a\n"
    "TIFF file can address), which is removed afterwards, since the plug-in seeks in the file.\n";

}  // namespace

// The command list here and the branches of CommandHelp are kept in step by hand: a new command
// needs a line in this text and a branch there.
std::string ProgramHelp() {
  // Adjacent literals are merged by the compiler into one. The + then needs a std::string on one
  // side, since two char pointers cannot be added, which is why kWarnings is wrapped and
  // kExitStatus after it need not be.
  return "Usage: corvelle-host COMMAND [OPTIONS] ARGUMENTS\n"
         "\n"
         "Drives a TIFF importer plug-in through xImportEntry exactly as the video host does.\n"
         "\n"
         "Commands:\n"
         "  info FILE...          what the host learns when it opens each file ('-': standard\n"
         "                        input)\n"
         "  import FILE OUT       import FILE ('-': standard input) and write the frame to OUT\n"
         "                        (.pam or .png; '-' writes PAM to standard output)\n"
         "  check PATH...         open and import files and every TIFF file under folders\n"
         "  scan LIB              the plug-in's resources, read from the library file\n"
         "  bench FILE...         time the host's cycle over each file\n"
         "\n"
         "Options (before or after the command):\n"
         "  --help, -h            this text; 'corvelle-host COMMAND --help' for a command's\n"
         "  --version             the program's version\n"
         "  --short-read fail|succeed\n"
         "                        (every command) how the host's file object reports a read\n"
         "                        that the end of the file cuts short: as a failure (the\n"
         "                        default) or as success with the short count\n"
         "\n" +
         std::string(kWarnings) + kExitStatus;
}

// Compares the name exactly, case included, so "Info" counts as unknown just as "foo" does. Each
// branch returns a complete text, from the usage line to the exit status.
std::string CommandHelp(std::string_view command) {
  if (command == "info") {
    // Starting from a std::string lets the whole chain be joined from left to right, each step
    // adding a literal or a constant to a string. Without the wrapper the first + would have two
    // char pointers and not compile.
    return std::string(
               "Usage: corvelle-host info [--plugin LIB] [--json] [--locale TAG] FILE...\n"
               "\n"
               "Opens each file as the host does and prints the plug-in's answers: the open\n"
               "result, frame size, depth, alphaKind, pixel format and description text.\n"
               "Under a refusal, one line says what in the file goes with it (the field and its\n"
               "value, read by corvelle-host itself); for a file that opens, a 'warning:' line\n"
               "says what will make its import fail; a file of several images is noted.\n") +
           kWarnings + kStandardInput +
           "\n"
           "Options:\n" +
           kPluginOption +
           "  --json         one JSON object a line: file, openResult, openResultName,\n"
           "                 frameWidth, frameHeight, depth, alphaKind, pixelFormat, "
           "description,\n"
           "                 imageCount, warnings, refusal, reason\n" +
           kLocaleOption + kShortReadHelp + "\n" + kExitStatus;
  }
  if (command == "import") {
    // In the PNG formula the full value 32768 becomes 65535 and 0 stays 0, so the host's 16-bit
    // range is stretched over PNG's. PAM needs no such step, because its header can state 32768 as
    // the maximum.
    return std::string(
               "Usage: corvelle-host import [--plugin LIB] [--format bgra|Bgra] [--json]\n"
               "                            FILE OUT\n"
               "\n"
               "Imports FILE as the host does and writes the frame to OUT, top row first:\n"
               "  OUT.pam  Netpbm PAM, RGB_ALPHA; MAXVAL 255 for bgra frames, MAXVAL 32768 with\n"
               "           big-endian 16-bit samples for Bgra frames\n"
               "  OUT.png  RGBA PNG, 8-bit for bgra frames, 16-bit for Bgra frames (each value\n"
               "           v written as round(v x 65535 / 32768)); in builds with libpng\n"
               "  -        PAM on standard output (for a pipe)\n"
               "OUT is written through a temporary file, so it is never left half-written.\n") +
           kWarnings + kStandardInput +
           "\n"
           "Options:\n" +
           kPluginOption +
           "  --format F     ask for frames in F (bgra or Bgra) instead of the plug-in's choice\n"
           "  --json         one JSON object: file, out, openResult, openResultName,\n"
           "                 importResult, importResultName, frameWidth, frameHeight,\n"
           "                 pixelFormat, outFormat, sampleBits, clampedSamples, writeError,\n"
           "                 warnings, refusal, reason (not with OUT '-')\n" +
           kShortReadHelp + "\n" + kExitStatus;
  }
  if (command == "check") {
    // The JSON keys are described by reference to info's list, so a key added to info's help is
    // promised for check too unless it is excepted here, as imageCount is. The line about finding
    // no file adds a case of status 1 that the shared exit paragraph does not mention.
    return std::string(
               "Usage: corvelle-host check [--plugin LIB] [--json] [--locale TAG] PATH...\n"
               "\n"
               "Opens and imports each file named, and every *.tif and *.tiff file (any case)\n"
               "under each folder named, recursively. Prints one line a file (result, size,\n"
               "compression, milliseconds) and then how many files ended with each result.\n"
               "Exits 1 when no file was found.\n") +
           kWarnings +
           "\n"
           "Options:\n" +
           kPluginOption +
           "  --json         one JSON object a file: info's keys but imageCount, then\n"
           "                 importResult, importResultName, ms, warnings, refusal, reason (the\n"
           "                 summary goes to standard error)\n" +
           kLocaleOption + kShortReadHelp + "\n" + kExitStatus;
  }
  if (command == "scan") {
    // A single merged literal with no + in it, so it converts to the returned string without a
    // wrapper. It takes none of the shared paragraphs: scan reads a library file, so plug-in
    // choice, locale and warnings have no place, and --short-read is listed only to say that it
    // changes nothing.
    return "Usage: corvelle-host scan LIB\n"
           "\n"
           "Reads the resources \"IMPT\" 1000, \"TYPE\" 1000 and \"TEXT\" 10000 from the plug-in\n"
           "library file without loading it or running its code, and prints them: the bytes,\n"
           "the type codes as text and the extension list.\n"
           "\n"
           "Options:\n"
           "  --short-read fail|succeed\n"
           "                 accepted as by every command; scan reads the library file itself,\n"
           "                 not through the host's file object, so nothing changes\n"
           "\n"
           "Exit status: 0 when the library holds all three, 1 when it cannot be read or one is\n"
           "missing, 2 when the command line is wrong.\n";
  }
  if (command == "bench") {
    // Leaves out the shared warnings paragraph; its own JSON text says when warnings, refusal and
    // reason appear. The default of 10 runs is written out here and has to match the value the
    // command uses.
    return std::string(
               "Usage: corvelle-host bench [--plugin LIB] [--repeat N] [--json] FILE...\n"
               "\n"
               "Times the host's whole cycle over each file (open, frame size, pixel format,\n"
               "import, dispose) N times after one warm-up, and prints the fastest and the median\n"
               "time and the megapixels per second at the median.\n"
               "\n"
               "Options:\n") +
           kPluginOption +
           "  --repeat N     timed runs per file (default 10)\n"
           "  --json         one JSON object a file: file, minMs, medianMs, mpixPerS (null for a\n"
           "                 file that could not be timed, with warnings, refusal and reason)\n" +
           kShortReadHelp + "\n" + kExitStatus;
  }
  // An empty string is the sign for an unknown command, so a caller has to test for it before
  // printing.
  return {};
}

}  // namespace corvelle::cli
