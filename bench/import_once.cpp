// Imports one TIFF file through the simulated host, for instruction counts under callgrind.
//
// Usage: corvelle_import_once [--plugin=PATH] FILE
// The file is imported twice: a first cycle warms up what happens once per process (the
// plug-in acquiring the host's frame suites, lazy symbol binding), then MeasuredImport runs the
// cycle again. Run under `valgrind --tool=callgrind --toggle-collect=*MeasuredImport*` to count
// the instructions of that second cycle alone (scripts/bench.sh --callgrind does). The heap
// policy is the benchmark's (freed memory stays in the process).
#include <cstdio>
#include <cstring>
#include <string>

#include "host_cycle.h"

namespace corvelle::bench {

// Kept out of line and under a name of its own so callgrind can collect inside it alone.
[[gnu::noinline]] bool MeasuredImport(CorvelleCycle& cycle, const std::string& path,
                                      std::string* error) {
  return cycle.Run(path, error);
}

}  // namespace corvelle::bench

int main(int argc, char** argv) {
  corvelle::bench::KeepHeapMemory();
  std::string plugin;
  int first = 1;
  if (argc > 1 && std::strncmp(argv[1], "--plugin=", 9) == 0) {
    plugin = argv[1] + 9;
    first = 2;
  }
  if (argc != first + 1) {
    std::fprintf(stderr, "usage: %s [--plugin=PATH] FILE\n", argv[0]);
    return 2;
  }
  const std::string path = argv[first];
  std::string error;
  auto cycle = corvelle::bench::CorvelleCycle::Create(plugin, false, &error);
  if (cycle == nullptr) {
    std::fprintf(stderr, "cannot load the plug-in: %s\n", error.c_str());
    return 1;
  }
  if (!cycle->Run(path, &error) || !corvelle::bench::MeasuredImport(*cycle, path, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("%s: imported %llu pixels\n", path.c_str(),
              static_cast<unsigned long long>(cycle->lastPixels()));
  return 0;
}
