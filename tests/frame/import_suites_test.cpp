// The frame suites: acquired on the first import that needs them and kept for the life of the
// process. Each test loads a private copy of the plug-in, whose process-wide state starts empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corvelle_host/simulated_host.h"
#include "import_fixture.h"
#include "support/tiff_builder.h"

namespace corvelle::testing {
namespace {

std::unique_ptr<host::PluginLibrary> LoadFresh() {
  std::string error;
  auto plugin = host::PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  EXPECT_NE(plugin, nullptr) << error;
  return plugin;
}

class FrameSuites : public ::testing::Test {
 protected:
  std::int32_t ImportWith(const host::PluginLibrary& plugin) {
    SimpleImageOptions options;
    options.width = 2;
    options.height = 2;
    TempFile file(SimpleImage(options));
    host::OpenedFile opened = host_.OpenFile(plugin, file.Utf16Path());
    EXPECT_EQ(opened.result, 0);
    const std::int32_t result =
        host_.ImportFrame(plugin, opened.fileSlot, opened.record, kBgra8).result;
    EXPECT_EQ(host_.DisposeFile(plugin, &opened.fileSlot, opened.record), 0);
    return result;
  }

  void TearDown() override {
    host_.ClearCache();
    EXPECT_EQ(host_.LiveHandles(), 0);
  }

  host::SimulatedHost host_;
};

TEST_F(FrameSuites, AcquiredOnceByTheFirstImport) {
  auto plugin = LoadFresh();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(ImportWith(*plugin), 0);
  EXPECT_EQ(host_.SuiteAcquisitions(), 2);  // the creator suite and the cache suite
  EXPECT_EQ(ImportWith(*plugin), 0);
  EXPECT_EQ(ImportWith(*plugin), 0);
  EXPECT_EQ(host_.SuiteAcquisitions(), 2);
  EXPECT_EQ(host_.cache().size(), 3u);
}

// Without a basic suite there is no creator suite: a setup failure that creates nothing. A
// later import, once the host offers its suites, acquires them then.
TEST_F(FrameSuites, NoBasicSuiteIsASetupFailure) {
  auto plugin = LoadFresh();
  ASSERT_NE(plugin, nullptr);
  host_.SetOfferBasicSuite(false);
  EXPECT_EQ(ImportWith(*plugin), 5);
  EXPECT_EQ(ImportWith(*plugin), 5);
  EXPECT_EQ(host_.FrameCreations(), 0);
  EXPECT_EQ(host_.SuiteAcquisitions(), 0);
  host_.SetOfferBasicSuite(true);
  EXPECT_EQ(ImportWith(*plugin), 0);
  EXPECT_EQ(host_.SuiteAcquisitions(), 2);
}

}  // namespace
}  // namespace corvelle::testing
