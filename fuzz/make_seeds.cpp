// Writes the crafted fixtures (one small file of every compression and depth kind) into a folder,
// as seeds for the whole-cycle fuzzer. Usage: corvelle_fuzz_seeds FOLDER
//
// Each fixture is written twice: as it is (its last byte, of the next-directory offset 0, is
// even, so the fuzzer's file object reports short reads as failures) and with one byte 0x01
// appended after its end, which the importer never reads and which selects success with the
// short count.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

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
    std::vector<std::uint8_t> succeeding = fixture.bytes;
    succeeding.push_back(0x01);
    const std::pair<const char*, const std::vector<std::uint8_t>*> variants[] = {
        {"", &fixture.bytes}, {"-short-reads-succeed", &succeeding}};
    for (const auto& [suffix, bytes] : variants) {
      const std::filesystem::path path = folder / ("crafted-" + fixture.name + suffix + ".tif");
      if (!corvelle::robust::WriteFileBytes(path.string(), *bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        return 1;
      }
      ++written;
    }
  }
  std::printf("%d crafted seeds in %s\n", written, folder.string().c_str());
  return 0;
}
