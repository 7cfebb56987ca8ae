// corvelle-host as a library: picks the command.
#include "cli/cli.h"

#include <span>

#include "cli/commands.h"

#ifndef CORVELLE_VERSION
#define CORVELLE_VERSION "unknown"
#endif

namespace corvelle::cli {

namespace {

// The options that take a value, whichever command accepts them.
bool TakesValue(std::string_view option) {
  // CommandFirst relies on this list to step over values. The value of an option missing here
  // would be taken for the command: without "--repeat", "--repeat 5 bench f" would name "5" as the
  // command.
  return option == "--short-read" || option == "--plugin" || option == "--locale" ||
         option == "--format" || option == "--repeat";
}

// Options given before the command ("corvelle-host --short-read succeed info f") move after
// it, where the command's own parser accepts or refuses them.
std::vector<std::string> CommandFirst(const std::vector<std::string>& arguments) {
  std::size_t at = 0;
  while (at < arguments.size()) {
    const std::string& argument = arguments[at];
    // Stops at the first argument that is not a "--name" option. "-h" and a bare "--" are under
    // three characters and stop it too; "--help" and "--version" stand as commands themselves.
    if (argument.size() < 3 || argument.compare(0, 2, "--") != 0 || argument == "--help" ||
        argument == "--version") {
      break;
    }
    const bool inlineValue = argument.find('=') != std::string::npos;
    // In "--repeat 5" the value is a second argument to skip; "--repeat=5" already holds it.
    at += TakesValue(argument.substr(0, argument.find('='))) && !inlineValue ? 2 : 1;
  }
  // A last option that lacks its value leaves the index one past the size, hence >= here.
  if (at == 0 || at >= arguments.size()) return arguments;
  // {"--short-read", "succeed", "info", "f"} stops at index 2 and becomes {"info", "--short-read",
  // "succeed", "f"}.
  std::vector<std::string> reordered{arguments[at]};
  reordered.insert(reordered.end(), arguments.begin(), arguments.begin() + at);
  reordered.insert(reordered.end(), arguments.begin() + at + 1, arguments.end());
  return reordered;
}

}  // namespace

int RunCli(const std::vector<std::string>& given, Io& io) {
  if (given.empty()) {
    io.err << ProgramHelp();
    return kExitUsage;
  }
  const std::vector<std::string> arguments = CommandFirst(given);
  const std::string& command = arguments[0];
  // An option can be first here only when CommandFirst found no command behind it.
  if (command.size() > 2 && command.compare(0, 2, "--") == 0 && command != "--help" &&
      command != "--version") {
    return UsageError(io, "",
                      "no command given (info, import, check, scan or bench), before or "
                      "after the options");
  }
  // A view into the local vector, which lives until the command returns.
  const std::span<const std::string> rest(arguments.data() + 1, arguments.size() - 1);
  if (command == "--help" || command == "-h" || command == "help") {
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
