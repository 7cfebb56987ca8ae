// corpus_record PLUGIN CORPUS_DIR: every file of the third-party corpus (valid/, refused/,
// malformed/) through the whole host cycle with the plug-in library PLUGIN, under both ways the
// file object reports a read cut short by the end of the file. One line a file and convention:
// its name, the convention, every selector's result, the frame size and the digests of the
// "bgra" and "Bgra" frames. The Windows build's lines must equal the native build's
// (compare_with_native.cmake).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "whole_cycle.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

namespace fs = std::filesystem;
using corvelle::robust::CycleResult;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: corpus_record PLUGIN CORPUS_DIR\n");
    return 2;
  }
#if defined(_WIN32)
  // The same bytes as the native build's record: no carriage returns.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string error;
  const auto plugin = corvelle::host::PluginLibrary::Load(argv[1], &error);
  if (!plugin) {
    std::fprintf(stderr, "corpus_record: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> names;
  for (const char* folder : {"valid", "refused", "malformed"}) {
    std::error_code failure;
    if (!fs::is_directory(fs::path(argv[2]) / folder, failure)) continue;
    for (const auto& entry : fs::directory_iterator(fs::path(argv[2]) / folder)) {
      if (entry.is_regular_file()) {
        names.push_back(std::string(folder) + "/" + entry.path().filename().string());
      }
    }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) {
    std::fprintf(stderr, "corpus_record: no corpus files under %s\n", argv[2]);
    return 1;
  }
  corvelle::host::SimulatedHost host;
  for (const std::string& name : names) {
    const std::string path = (fs::path(argv[2]) / name).string();
    // Corpus names are ASCII; the host takes UTF-16 paths.
    if (std::any_of(path.begin(), path.end(), [](char c) { return (c & 0x80) != 0; })) {
      std::fprintf(stderr, "corpus_record: %s is not an ASCII path\n", path.c_str());
      return 1;
    }
    const std::u16string widePath(path.begin(), path.end());
    for (const auto& [convention, label] :
         {std::pair{Kavo::testing::ShortReads::kFail, "fail"},
          std::pair{Kavo::testing::ShortReads::kSucceed, "succeed"}}) {
      host.SetShortReads(convention);
      const CycleResult result = corvelle::robust::RunWholeCycle(host, *plugin, widePath);
      std::printf("%s\t%s", name.c_str(), label);
      for (std::int32_t code : result.All()) std::printf("\t%d", code);
      std::printf("\t%ux%u\t%016llx\t%016llx\n", result.width, result.height,
                  static_cast<unsigned long long>(result.frameBgra8),
                  static_cast<unsigned long long>(result.frameBgra16));
    }
  }
  return 0;
}
