// corvelle-host: the command-line host.
#include <exception>
#include <iostream>

#include "cli/cli.h"
#include "cli/console.h"

int main(int argc, char** argv) {
  corvelle::cli::PrepareConsole();
  corvelle::cli::Io io{std::cout, std::cerr, corvelle::cli::IsTerminal(stderr),
                       corvelle::cli::MakeStdoutBinary, &std::cin, corvelle::cli::MakeStdinBinary};
  try {
    const int status = corvelle::cli::RunCli(corvelle::cli::Utf8Arguments(argc, argv), io);
    std::cout.flush();
    return status;
  } catch (const std::exception& error) {
    // Out of memory for a huge frame, mostly: say so instead of aborting.
    std::cout.flush();
    std::cerr << "corvelle-host: " << error.what() << '\n';
    return corvelle::cli::kExitFailed;
  }
}
