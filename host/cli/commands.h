// corvelle-host's commands. Each takes the arguments after its name and returns the exit status.
#pragma once

#include <span>
#include <string>

#include "cli/command_support.h"

namespace corvelle::cli {

int RunInfo(std::span<const std::string> arguments, Io& io);
int RunImport(std::span<const std::string> arguments, Io& io);
int RunCheck(std::span<const std::string> arguments, Io& io);
int RunScan(std::span<const std::string> arguments, Io& io);
int RunBench(std::span<const std::string> arguments, Io& io);

// The help texts: the program's, and each command's ("" for an unknown command).
std::string ProgramHelp();
std::string CommandHelp(std::string_view command);

}  // namespace corvelle::cli
