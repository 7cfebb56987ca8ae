// Writes the crafted fixtures (one small file of every compression and depth kind) into a folder,
// as seeds for the whole-cycle fuzzer. Usage: corvelle_fuzz_seeds FOLDER
#include <cstdio>
#include <filesystem>

#include "fixture_kinds.h"
#include "whole_cycle.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int written = 0;
  for (const auto& fixture : corvelle::robust::CraftedFixtures()) {
    const std::filesystem::path path = folder / ("crafted-" + fixture.name + ".tif");
    if (!corvelle::robust::WriteFileBytes(path.string(), fixture.bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d crafted seeds in %s\n", written, folder.string().c_str());
  return 0;
}
