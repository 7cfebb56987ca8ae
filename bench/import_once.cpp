// Imports one TIFF file through the simulated host, for instruction counts under callgrind.
//
// Usage: corvelle_import_once FILE
// The file is imported twice: a first cycle warms up what happens once per process (the
// plug-in acquiring the host's frame suites, lazy symbol binding), then MeasuredImport runs the
// cycle again. Run under `valgrind --tool=callgrind --toggle-collect=*MeasuredImport*` to count
// the instructions of that second cycle alone (scripts/bench.sh --callgrind does).
#include <cstdio>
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
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  std::string error;
  auto cycle = corvelle::bench::CorvelleCycle::Create(&error);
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
