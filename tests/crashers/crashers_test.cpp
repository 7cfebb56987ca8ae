// Replays every kept crasher (README.md) through the whole host cycle: each must give results of
// the result table in the pattern its open result implies and leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kavo/kavo.h"
#include "whole_cycle.h"

namespace corvelle::robust {
namespace {

namespace fs = std::filesystem;

// Crashers whose fault is still open in the plug-in: replayed only by the disabled test below,
// which must pass (and move them out of this list) once the fault is fixed.
const std::set<std::string> kStillOpen = {};

// The same frame cap as the fuzzer that found them.
constexpr std::uint64_t kMaxFramePixels = std::uint64_t{1} << 22;

std::vector<fs::path> KeptFiles(bool stillOpen) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(CORVELLE_CRASHERS_DIR)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || ext == ".md" || ext == ".txt" || ext == ".cpp") continue;
    if ((kStillOpen.count(name) != 0) == stillOpen) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void Replay(const std::vector<fs::path>& files) {
  auto plugin = LinkedPlugin();
  host::SimulatedHost host;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Balance before = TakeBalance(host);
    const CycleResult result =
        RunWholeCycle(host, *plugin, file.u16string(), CycleOptions{kMaxFramePixels});
    EXPECT_EQ(CycleProblems(result), "") << result.ToString();
    EXPECT_EQ(host.LiveHandles(), 0);
    EXPECT_EQ(host.LiveFrames(), before.frames);
    EXPECT_EQ(Kavo::testing::OpenFiles(), before.openFiles);
  }
}

TEST(Crashers, EveryKeptFileRunsTheWholeCycleCleanly) {
  const std::vector<fs::path> files = KeptFiles(false);
  if (files.empty()) GTEST_SKIP() << "no crasher kept in " << CORVELLE_CRASHERS_DIR;
  Replay(files);
}

TEST(Crashers, DISABLED_FilesWhoseFaultIsStillOpen) { Replay(KeptFiles(true)); }

}  // namespace
}  // namespace corvelle::robust
