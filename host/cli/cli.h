// corvelle-host as a library: the whole program behind one function, so tests can run it.
#pragma once

#include <string>
#include <vector>

#include "cli/command_support.h"

namespace corvelle::cli {

// Runs the program on `arguments` (without the program name) and returns its exit status.
int RunCli(const std::vector<std::string>& arguments, Io& io);

}  // namespace corvelle::cli
