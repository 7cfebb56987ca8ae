// The differential check of one fixture, and the run's environment.
#include "diff_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "frame_compare.h"
#include "host_import.h"

namespace corvelle::oracle {
namespace {

std::mutex countsMutex;
std::map<std::string, std::pair<std::size_t, std::size_t>>& Counts() {
  static std::map<std::string, std::pair<std::size_t, std::size_t>> counts;
  return counts;
}

}  // namespace

void DiffEnvironment::SetUp() {
  std::string error;
  plugin_ = host::PluginLibrary::Load(host::DefaultPluginPath(), &error);
  ASSERT_NE(plugin_, nullptr) << "cannot load the plug-in: " << error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("corvelle-diff-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  folder_ = folder.string();
}

void DiffEnvironment::TearDown() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  plugin_.reset();
  std::lock_guard<std::mutex> lock(countsMutex);
  for (const auto& [group, count] : Counts()) {
    std::printf("[diff] %s: %zu of %zu fixtures imported byte for byte as libtiff decodes them\n",
                group.c_str(), count.second, count.first);
  }
}

std::string DiffEnvironment::FixturePath(const std::string& name) {
  return (std::filesystem::path(folder_) / (name + ".tif")).string();
}

void DiffEnvironment::CountCase(const std::string& group, bool matched) {
  std::lock_guard<std::mutex> lock(countsMutex);
  auto& count = Counts()[group];
  ++count.first;
  if (matched) ++count.second;
}

bool ImportMatchesOracle(const std::string& group, const std::string& name,
                         const FixtureSpec& spec, std::uint32_t pixelFormat) {
  // One fixture per test: it matched when the test has no failure at the end.
  auto finish = [&] {
    const bool matched = !::testing::Test::HasFailure();
    DiffEnvironment::CountCase(group, matched);
    return matched;
  };
  const host::PluginLibrary* plugin = DiffEnvironment::plugin();
  if (plugin == nullptr) {
    ADD_FAILURE() << "plug-in not loaded";
    return finish();
  }
  const std::string path = DiffEnvironment::FixturePath(name);
  std::string error;
  if (!WriteTiff(path, spec, &error)) {
    ADD_FAILURE() << "fixture not written: " << error;
    return finish();
  }
  // The pixel format the host will ask for: the one selector 27 must name for this depth.
  const std::uint32_t named = spec.bitsPerSample == 16 ? kPixelFormatBgra16 : kPixelFormatBgra8;
  const std::uint32_t requested = pixelFormat != 0 ? pixelFormat : named;
  const Expectation expected = ExpectedFrame(path, requested);
  if (!expected.ok) {
    ADD_FAILURE() << "libtiff cannot serve as the oracle: " << expected.error;
    return finish();
  }
  const ImportRun run = RunImport(*plugin, path, requested);
  EXPECT_EQ(run.openResult, 0);
  if (run.openResult == 0) {
    EXPECT_EQ(run.frameSizeResult, 0);
    EXPECT_EQ(run.reportedWidth, spec.width);
    EXPECT_EQ(run.reportedHeight, spec.height);
    EXPECT_EQ(run.pixelFormatResult, 0);
    EXPECT_EQ(run.reportedPixelFormat, named);
    EXPECT_EQ(run.importResult, expected.importResult);
    if (expected.importResult == 0 && run.importResult == 0) {
      EXPECT_TRUE(run.haveFrame) << "no output frame";
      EXPECT_EQ(run.frameWidth, spec.width);
      EXPECT_EQ(run.frameHeight, spec.height);
      EXPECT_EQ(run.framePixelFormat, requested);
      const std::string difference = DescribeFrameDifference(
          run.pixels, expected.pixels, spec.width, BytesPerPixel(requested));
      EXPECT_TRUE(difference.empty()) << difference;
      EXPECT_TRUE(run.cachedOutputFrame) << "the output frame was not handed to the cache once";
    }
    EXPECT_EQ(run.disposeResult, 0);
  }
  EXPECT_EQ(run.handlesAfterDispose, 0) << "memory handles left after dispose";
  EXPECT_EQ(run.badDisposals, 0);
  EXPECT_EQ(run.framesAfterImport, 0) << "frames left beyond the host's own";
  EXPECT_EQ(run.framesAfterClear, 0);
  std::remove(path.c_str());
  return finish();
}

}  // namespace corvelle::oracle
