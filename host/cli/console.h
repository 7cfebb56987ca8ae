// The few operating-system services corvelle-host needs: UTF-8 arguments, the console, terminals.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace corvelle::cli {

// The program's arguments (without the program name) as UTF-8. On Windows they are taken from
// the wide command line, since argv holds them in the ANSI code page.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes a Windows console show the UTF-8 text the program writes; nothing elsewhere.
void PrepareConsole();

// Puts standard output into binary mode, so a frame written there keeps its bytes (Windows
// translates each 0x0A to 0D 0A in text mode); nothing elsewhere.
void MakeStdoutBinary();

// Puts standard input into binary mode, so a file read from it keeps its bytes (Windows turns
// 0D 0A into 0A and stops at 1A in text mode); nothing elsewhere.
void MakeStdinBinary();

// Whether `stream` is an interactive terminal (a progress bar is drawn only there).
bool IsTerminal(std::FILE* stream);

}  // namespace corvelle::cli
