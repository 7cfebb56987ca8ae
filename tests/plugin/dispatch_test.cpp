// The entry point: fixed answers, unsupported selectors, shutdown and the module object.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corvelle_host/simulated_host.h"
#include "kavo/kavo.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

using corvelle::host::EntryFn;
using corvelle::host::PluginLibrary;

// Calls the plug-in's entry point with bare selector numbers and checks the returned codes, the
// memory passed in and the module object behind it. Tests that use LoadFresh work on a private
// copy of the library, because selector 1 empties the module object of the copy it is called on.
// The last test does without PluginLibrary and uses only the system's loader. LoadFresh records a
// failed load without stopping the test and returns null, so its callers assert on the result
// before they use it.
std::unique_ptr<PluginLibrary> LoadFresh() {
  std::string error;
  auto plugin = PluginLibrary::LoadFreshCopy(corvelle::host::DefaultPluginPath(), &error);
  EXPECT_NE(plugin, nullptr) << error;
  return plugin;
}

TEST(Dispatch, FixedAnswersIgnoreTheirParameters) {
  auto plugin = LoadFresh();
  ASSERT_NE(plugin, nullptr);
  const EntryFn entry = plugin->entry();
  // None of these values is a usable address, so a selector that read through its parameters would
  // most likely crash here.
  for (std::int64_t junk : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{0x1234}}) {
    EXPECT_EQ(entry(0, nullptr, junk, junk), 400);
    EXPECT_EQ(entry(28, nullptr, junk, junk), 100);
    EXPECT_EQ(entry(36, nullptr, junk, junk), 101);
  }
}

TEST(Dispatch, EveryOtherSelectorIsUnsupportedAndTouchesNothing) {
  auto plugin = LoadFresh();
  ASSERT_NE(plugin, nullptr);
  // The loops below add 15 to 26, 29 to 35 and 40 to 44. The last number listed is the largest
  // 32-bit selector, with the bit pattern of -1.
  std::vector<std::uint32_t> selectors = {2, 3, 4, 5, 6, 7, 10, 11, 13, 38, 46, 48, 49, 1000,
                                          4294967295u};
  for (std::uint32_t s = 15; s <= 26; ++s) selectors.push_back(s);
  for (std::uint32_t s = 29; s <= 35; ++s) selectors.push_back(s);
  for (std::uint32_t s = 40; s <= 44; ++s) selectors.push_back(s);

  // The blocks are filled once and compared after the loop, so a mismatch there means that some
  // selector wrote, without telling which.
  std::vector<std::uint8_t> host(64, 0x5A), block1(512, 0x5A), block2(512, 0x5A);
  for (std::uint32_t selector : selectors) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(plugin->entry()(selector, nullptr, 0, 0), 3);
    EXPECT_EQ(plugin->entry()(selector, host.data(), reinterpret_cast<std::intptr_t>(block1.data()),
                              reinterpret_cast<std::intptr_t>(block2.data())),
              3);
  }
  EXPECT_EQ(host, std::vector<std::uint8_t>(64, 0x5A));
  EXPECT_EQ(block1, std::vector<std::uint8_t>(512, 0x5A));
  EXPECT_EQ(block2, std::vector<std::uint8_t>(512, 0x5A));
}

TEST(Dispatch, ShutdownReleasesTheModuleObjectOnce) {
  // Both counts are compared as differences, so the test does not depend on what else in the
  // process holds modules or blocks.
  const std::int64_t modulesBefore = Kavo::Module::LiveObjects();
  const std::int64_t blocksBefore = Kavo::Allocator::LiveBlocks();
  auto plugin = LoadFresh();
  ASSERT_NE(plugin, nullptr);
  // Loading created the module object and its count cell.
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore + 1);
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), blocksBefore + 1);

  EXPECT_EQ(plugin->entry()(1, nullptr, 0, 0), 0);
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore);
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), blocksBefore);

  // The second call finds the pointer empty and releases nothing.
  EXPECT_EQ(plugin->entry()(1, nullptr, 0, 0), 0);
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore);
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), blocksBefore);
}

// A host other than ours: the operating system's loader and the bare entry point, nothing else.
TEST(Dispatch, AnyHostCanLoadAndCallTheFixedSelectors) {
  const std::string path = corvelle::host::DefaultPluginPath();
#if defined(_WIN32)
  std::wstring wide(path.begin(), path.end());
  HMODULE library = LoadLibraryW(wide.c_str());
  ASSERT_NE(library, nullptr) << path;
  auto entry = reinterpret_cast<EntryFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "xImportEntry")));
#else
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto entry = reinterpret_cast<EntryFn>(dlsym(library, "xImportEntry"));
#endif
  ASSERT_NE(entry, nullptr);
  // Selector 1 stands at the end, twice: it empties the module object and must still return 0 when
  // none is left.
  const std::vector<std::pair<std::uint32_t, std::int32_t>> calls = {
      {0, 400}, {28, 100}, {36, 101}, {2, 3}, {48, 3}, {4294967295u, 3}, {1, 0}, {1, 0}};
  for (const auto& [selector, expected] : calls) {
    EXPECT_EQ(entry(selector, nullptr, 0, 0), expected) << "selector " << selector;
  }
  // Selector 1 emptied the module object of this process's shared copy of the library; other
  // tests in this process use private copies.
#if defined(_WIN32)
  FreeLibrary(library);
#else
  dlclose(library);
#endif
}

}  // namespace
