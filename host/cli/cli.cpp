// corvelle-host as a library: picks the command.
#include "cli/cli.h"

#include <span>

#include "cli/commands.h"

#ifndef CORVELLE_VERSION
#define CORVELLE_VERSION "unknown"
#endif

namespace corvelle::cli {

// Dispatches on the first argument and passes the rest to the matching command, whose return value
// becomes the exit status. Help that was asked for goes to io.out with kExitOk; an empty command
// line prints the same text to io.err with kExitUsage.
int RunCli(const std::vector<std::string>& arguments, Io& io) {
  if (arguments.empty()) {
    io.err << ProgramHelp();
    return kExitUsage;
  }
  const std::string& command = arguments[0];
  // With only a command given, this is an empty span starting one past the last element, which is
  // valid. The span borrows the caller's vector and copies nothing.
  const std::span<const std::string> rest(arguments.data() + 1, arguments.size() - 1);
  if (command == "--help" || command == "-h" || command == "help") {
    // Only the word "help" looks at a following name; "--help scan" prints the program's help.
    if (command == "help" && !rest.empty()) {
      const std::string text = CommandHelp(rest[0]);
      if (text.empty()) return UsageError(io, "", "no command '" + rest[0] + "'");
      io.out << text;
      return kExitOk;
    }
    io.out << ProgramHelp();
    return kExitOk;
  }
  if (command == "--version") {
    io.out << "corvelle-host " << CORVELLE_VERSION << '\n';
    return kExitOk;
  }
  if (command == "info") return RunInfo(rest, io);
  if (command == "import") return RunImport(rest, io);
  if (command == "check") return RunCheck(rest, io);
  if (command == "scan") return RunScan(rest, io);
  if (command == "bench") return RunBench(rest, io);
  return UsageError(io, "", "no command '" + command + "'");
}

}  // namespace corvelle::cli
