// The operating-system services corvelle-host needs, for Windows and POSIX systems.
#include "cli/console.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace corvelle::cli {

#if defined(_WIN32)

namespace {

// Provides the same five services twice, picked at compile time: on Windows each one calls the
// system, elsewhere arguments are copied as they stand and three services do nothing. WideToUtf8
// serves only the Windows argument reader. A switch to binary mode has to come before the stream's
// first binary byte.
std::string WideToUtf8(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // Length -1 makes the count include the terminating null: "ab" gives 3 and is later cut to 2. A
  // count of 1 is empty text and 0 a failure; both return "".
  if (bytes <= 1) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(bytes - 1));
  return out;
}

}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) {
    // When the command line cannot be split, argv is used in whatever encoding it has.
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
  }
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }

void MakeStdoutBinary() {
  // Text still buffered goes out under the old mode, so the switch affects only later output.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

void MakeStdinBinary() { _setmode(_fileno(stdin), _O_BINARY); }

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

#else

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

void PrepareConsole() {}

void MakeStdoutBinary() {}

void MakeStdinBinary() {}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

#endif

}  // namespace corvelle::cli
