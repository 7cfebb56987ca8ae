// What the fuzzers that run the whole host cycle keep across inputs: the plug-in linked in, one
// simulated host, and the path each input is written to as a file on disk.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "corvelle_host/simulated_host.h"
#include "whole_cycle.h"

namespace corvelle::fuzz {

// A file may claim 65535 x 65535 pixels in a few bytes. The host refuses frames above this many
// pixels (a 16 MiB "bgra" or 32 MiB "Bgra" frame), so each input's work and memory stay bounded;
// the refusal path itself is part of what is fuzzed.
inline constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 22;

struct CycleState {
  std::unique_ptr<host::PluginLibrary> plugin = robust::LinkedPlugin();
  host::SimulatedHost host;
  std::filesystem::path path;
};

// Lives until exit (frames and handles are released per input); the input file, named after
// `fuzzer` and the process, is removed then.
inline CycleState& State(const char* fuzzer) {
  static CycleState* state = nullptr;
  if (state == nullptr) {
    state = new CycleState();
    state->path = std::filesystem::temp_directory_path() /
                  (std::string(fuzzer) + "-" + std::to_string(::getpid()) + ".tif");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(state->path, ignored);
    });
  }
  return *state;
}

}  // namespace corvelle::fuzz
