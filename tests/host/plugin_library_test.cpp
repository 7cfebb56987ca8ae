// Loading plug-ins: by path (the real plug-in built beside this test), as a private copy, and
// linked in; selector 1 before unloading.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "corvelle_host/simulated_host.h"
#include "fake_plugin.h"
#include "kavo/kavo.h"

namespace corvelle::testing {
namespace {

using host::PluginLibrary;
using host::SimulatedHost;

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

bool PluginBuilt() { return std::filesystem::exists(Utf8Path(host::DefaultPluginPath())); }

#define SKIP_WITHOUT_PLUGIN()                                                               \
  if (!PluginBuilt())                                                                       \
  GTEST_SKIP() << "the plug-in is not built beside this test: " << host::DefaultPluginPath()

TEST(PluginLibrary, DefaultPathIsThePlugInBesideTheExecutable) {
  const std::filesystem::path folder = Utf8Path(host::ExecutableDirectory());
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << host::ExecutableDirectory();
  const std::filesystem::path plugin = Utf8Path(host::DefaultPluginPath());
  EXPECT_EQ(plugin.parent_path(), folder);
#if defined(_WIN32)
  EXPECT_EQ(plugin.filename(), "corvelle.dll");
#else
  EXPECT_EQ(plugin.filename(), "libcorvelle.so");
#endif
}

TEST(PluginLibrary, LinkedInEntryIsCalledAndNeverShutDown) {
  int shutdowns = 0;
  {
    FakePlugin plugin([&](std::uint32_t selector, void*, std::int64_t, std::int64_t) {
      if (selector == 1) ++shutdowns;
      return 400;
    });
    EXPECT_EQ((*plugin).path(), "fake plug-in");
    EXPECT_EQ((*plugin).loadedPath(), "fake plug-in");
    SimulatedHost host;
    EXPECT_EQ(host.Call(*plugin, 0, 0, 0), 400);
    plugin.library.reset();  // nothing was loaded, so nothing is unloaded or shut down
  }
  EXPECT_EQ(shutdowns, 0);
  EXPECT_EQ(PluginLibrary::FromEntry(nullptr, "none"), nullptr);
}

TEST(PluginLibrary, LoadFailuresSayWhy) {
  std::string error;
  const std::string missing =
      (Utf8Path(host::ExecutableDirectory()) / "no-such-plugin.so").string();
  EXPECT_EQ(PluginLibrary::Load(missing, &error), nullptr);
  EXPECT_NE(error.find("no-such-plugin"), std::string::npos) << error;
  error.clear();
  EXPECT_EQ(PluginLibrary::LoadFreshCopy(missing, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(PluginLibrary::Load(missing, nullptr), nullptr);  // the message is optional

  // A file that is no library at all.
  const std::filesystem::path junk =
      std::filesystem::temp_directory_path() / "corvelle-host-test-junk.so";
  std::ofstream(junk) << "not a library";
  error.clear();
  EXPECT_EQ(PluginLibrary::Load(junk.string(), &error), nullptr);
  EXPECT_FALSE(error.empty());
  std::filesystem::remove(junk);
}

TEST(PluginLibrary, LibraryWithoutTheEntryIsRefused) {
  // The Kavo stand-in is a library built beside this test that exports no xImportEntry.
  const std::filesystem::path folder = Utf8Path(host::ExecutableDirectory());
  std::filesystem::path library;
  for (const char* name : {"libkavo.so", "libkavo.dll", "kavo.dll"}) {
    if (std::filesystem::exists(folder / name)) library = folder / name;
  }
  if (library.empty()) GTEST_SKIP() << "no Kavo library in " << folder.string();
  std::string error;
  EXPECT_EQ(PluginLibrary::Load(library.string(), &error), nullptr);
  EXPECT_NE(error.find("xImportEntry"), std::string::npos) << error;
}

TEST(PluginLibrary, RealPlugInLoadsAndAnswers) {
  SKIP_WITHOUT_PLUGIN();
  std::string error;
  auto plugin = PluginLibrary::Load(host::DefaultPluginPath(), &error);
  ASSERT_NE(plugin, nullptr) << error;
  EXPECT_EQ(plugin->path(), host::DefaultPluginPath());
  EXPECT_EQ(plugin->loadedPath(), plugin->path());
  SimulatedHost host;
  EXPECT_EQ(host.Call(*plugin, 0, 0, 0), 400);
  EXPECT_EQ(host.Call(*plugin, 28, 0, 0), 100);
  std::vector<std::uint8_t> record;
  EXPECT_EQ(host.GetFormat(*plugin, 1, &record), 301);
  EXPECT_EQ(record, std::vector<std::uint8_t>(512, 0xA5));
}

TEST(PluginLibrary, FreshCopyIsAPrivateFileRemovedAfterUnloading) {
  SKIP_WITHOUT_PLUGIN();
  std::string error;
  auto first = PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(first, nullptr) << error;
  auto second = PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(first->path(), host::DefaultPluginPath());
  EXPECT_NE(first->loadedPath(), first->path());
  EXPECT_NE(first->loadedPath(), second->loadedPath());
  EXPECT_NE(first->entry(), second->entry());  // two modules, each with its own state
  const std::filesystem::path copy = Utf8Path(first->loadedPath());
  EXPECT_TRUE(std::filesystem::exists(copy));
  first.reset();
  EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST(PluginLibrary, PathsOutsideAsciiAreUtf8) {
  SKIP_WITHOUT_PLUGIN();
  // A folder and file named in UTF-8 (on Windows the loader gets them as UTF-16).
  const std::string folderName = "corvelle-h\xC3\xB6st-\xE6\x97\xA5";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / Utf8Path(folderName);
  std::filesystem::create_directories(folder);
  const std::filesystem::path source = Utf8Path(host::DefaultPluginPath());
  const std::filesystem::path copy =
      folder / Utf8Path("pl\xC3\xBCg-in" + source.extension().string());
  std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
  const std::u8string utf8 = copy.u8string();
  const std::string utf8Path(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  {
    std::string error;
    auto loaded = PluginLibrary::Load(utf8Path, &error);
    ASSERT_NE(loaded, nullptr) << error;
    auto fresh = PluginLibrary::LoadFreshCopy(utf8Path, &error);
    ASSERT_NE(fresh, nullptr) << error;
    SimulatedHost host;
    EXPECT_EQ(host.Call(*loaded, 0, 0, 0), 400);
    EXPECT_EQ(host.Call(*fresh, 0, 0, 0), 400);
  }
  std::filesystem::remove_all(folder);
}

TEST(PluginLibrary, UnloadingSendsShutdownFirst) {
  SKIP_WITHOUT_PLUGIN();
  // Loading a fresh copy creates its module object; only selector 1 releases it (the plug-in
  // does nothing at process detach), so a balanced count shows that unloading sent it.
  const std::int64_t modulesBefore = Kavo::Module::LiveObjects();
  const std::int64_t blocksBefore = Kavo::Allocator::LiveBlocks();
  std::string error;
  auto plugin = PluginLibrary::LoadFreshCopy(host::DefaultPluginPath(), &error);
  ASSERT_NE(plugin, nullptr) << error;
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore + 1);
  plugin.reset();
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore);
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), blocksBefore);
}

}  // namespace
}  // namespace corvelle::testing
