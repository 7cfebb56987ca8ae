// Kavo::Module: creation with its count cell, resources loaded from a loaded library, and the
// deleting destructor the plug-in's shutdown calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kavo/kavo.h"
#include "test_files.h"

namespace {

using platform_test::LoadedLibrary;

// Creates a Kavo::Module on a loaded library, queries and loads its resources, and checks that
// module objects, count cells and loaded resources are all given back. The fixture notes the
// global counters before creation, and TearDown releases the reference and compares them again, so
// a test that leaks fails even when its own checks pass. A ModuleRef pairs the object with a
// separately allocated count cell, and whoever brings the count to zero must destroy the object
// and then dispose the cell. The tests outside the fixture call Create themselves and do their own
// cleanup.
std::vector<std::uint8_t> Bytes(const void* data, std::int32_t size) {
  const auto* begin = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(begin, begin + size);
}

class ModuleTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs; Release copes with that
  // because ref_ starts out null.
  void SetUp() override {
    ASSERT_TRUE(library_.loaded()) << "cannot load " << PLATFORM_RESOURCE_FIXTURE;
    ASSERT_NE(library_.instance(), nullptr);
    // The baselines must be read before Create, or the new object and its cell would be part of
    // them and the checks in TearDown would be off by one.
    modulesBefore_ = Kavo::Module::LiveObjects();
    blocksBefore_ = Kavo::Allocator::LiveBlocks();
    mismatchedBefore_ = Kavo::Allocator::MismatchedDisposals();
    Kavo::Module::Create(library_.instance(), &ref_);
    ASSERT_NE(ref_.object, nullptr);
    ASSERT_NE(ref_.countCell, nullptr);
  }

  // Releases the module object the way the plug-in's shutdown does.
  void Release() {
    // Makes a second call harmless, so a test may release early and leave the rest to TearDown.
    if (ref_.countCell == nullptr) return;
    if (--*ref_.countCell == 0) {
      // Flag 1 destroys the object and frees its storage. The cell is a block of its own and is
      // returned separately, with the size it was allocated with.
      ref_.object->Destroy(1);
      Kavo::Allocator::Dispose(ref_.countCell, 4);
    }
    // This reference is given up even when other owners remain, so the object must not be reached
    // through ref_ afterwards.
    ref_ = Kavo::ModuleRef{nullptr, nullptr};
  }

  void TearDown() override {
    Release();
    EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore_);
    EXPECT_EQ(Kavo::Allocator::LiveBlocks(), blocksBefore_) << "the count cell was not returned";
    EXPECT_EQ(Kavo::Allocator::MismatchedDisposals(), mismatchedBefore_)
        << "the count cell is a 4-byte block";
  }

  // The library stays loaded until the fixture itself is destroyed, which is after TearDown has
  // released the module that refers to it.
  LoadedLibrary library_{PLATFORM_RESOURCE_FIXTURE};
  Kavo::ModuleRef ref_{nullptr, nullptr};
  std::int64_t modulesBefore_ = 0;
  std::int64_t blocksBefore_ = 0;
  std::int64_t mismatchedBefore_ = 0;
};

TEST_F(ModuleTest, StartsWithACountOfOneInAFourByteCell) {
  EXPECT_EQ(*ref_.countCell, 1);
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore_ + 1);
  // One block, not two: the count cell comes from Kavo::Allocator, the module object does not.
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), blocksBefore_ + 1);
  EXPECT_EQ(ref_.object->Instance(), library_.instance());
  const std::string path = ref_.object->FilePath();
  const std::string name = std::filesystem::path(PLATFORM_RESOURCE_FIXTURE).filename().string();
  // Guards the subtraction in the next check, which would wrap around if the path were shorter
  // than the file name.
  ASSERT_GE(path.size(), name.size());
  EXPECT_EQ(path.substr(path.size() - name.size()), name) << path;
}

TEST_F(ModuleTest, LoadsResourcesByTypeAndId) {
  struct Case {
    std::int32_t id;
    const char16_t* type;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {10000, u"TEXT", {'t', 'i', 'f', 0, 't', 'i', 'f', 'f', 0, 0}},
      {7, u"TEXT", {'A'}},
      {1000, u"IMPT", {0, 0, 'F', 'F', 'I', 'T'}},
      {1000, u"impt", {0, 0, 'F', 'F', 'I', 'T'}},  // type names compare without case
      {65535, u"ODD_1", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0xFF}},
  };
  for (const Case& c : cases) {
    // Starts at a value no resource length can have, so a size that was not written is noticed.
    std::int32_t size = -1;
    const void* data = ref_.object->LoadResource(c.id, c.type, &size);
    ASSERT_NE(data, nullptr) << c.id;
    EXPECT_EQ(size, static_cast<std::int32_t>(c.bytes.size())) << c.id;
    EXPECT_EQ(Bytes(data, size), c.bytes) << c.id;
    EXPECT_TRUE(ref_.object->HasResource(c.id, c.type)) << c.id;
    ref_.object->ReleaseResource(data);
  }
  // HasResource was called for each case without a matching release, so this also shows that
  // asking does not count as loading.
  EXPECT_EQ(ref_.object->LoadedResources(), 0);
}

TEST_F(ModuleTest, FindsNothingForAnotherTypeOrId) {
  struct Case {
    std::int32_t id;
    const char16_t* type;
  };
  // Near misses: id 1000 exists under IMPT but not under TEXT, and TEX and TEXTS differ from TEXT
  // by one letter, so neither a prefix nor a longer name may match. An empty or null type finds
  // nothing.
  const Case cases[] = {{10001, u"TEXT"}, {1000, u"TEXT"},  {10000, u"TEX"}, {10000, u"TEXTS"},
                        {10000, u""},     {10000, nullptr}, {-1, u"TEXT"},   {0, u"TEXT"}};
  for (const Case& c : cases) {
    std::int32_t size = -1;
    EXPECT_EQ(ref_.object->LoadResource(c.id, c.type, &size), nullptr) << c.id;
    // A failed load must overwrite the -1 with 0, so callers can rely on the size without testing
    // the pointer first.
    EXPECT_EQ(size, 0) << c.id;
    EXPECT_FALSE(ref_.object->HasResource(c.id, c.type)) << c.id;
  }
  EXPECT_EQ(ref_.object->LoadedResources(), 0);
}

TEST_F(ModuleTest, CountsLoadedResourcesUntilReleased) {
  std::int32_t size = 0;
  const void* first = ref_.object->LoadResource(10000, u"TEXT", &size);
  // Loading the same resource again counts again and needs its own release. The third load shows
  // that the size pointer may be null.
  const void* again = ref_.object->LoadResource(10000, u"TEXT", &size);
  const void* other = ref_.object->LoadResource(1000, u"IMPT", nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(ref_.object->LoadedResources(), 3);
  ref_.object->ReleaseResource(first);
  ref_.object->ReleaseResource(&size);  // never handed out: ignored
  EXPECT_EQ(ref_.object->LoadedResources(), 2);
  ref_.object->ReleaseResource(again);
  ref_.object->ReleaseResource(other);
  // The count goes from 2 to 1 to 0 with the two releases before this one; the surplus release
  // must not take it below zero.
  ref_.object->ReleaseResource(other);
  EXPECT_EQ(ref_.object->LoadedResources(), 0);
}

TEST_F(ModuleTest, IsDestroyedOnlyWhenTheLastReferenceGoes) {
  // Copying the struct copies two pointers and leaves the count at 1. Without the increment that
  // follows, Release would destroy the object while second still refers to it.
  const Kavo::ModuleRef second = ref_;
  ++*second.countCell;  // a second owner, as a counted copy of the pointer makes
  Release();            // the first owner lets go
  EXPECT_EQ(*second.countCell, 1);
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore_ + 1) << "one owner is left";
  ref_ = second;  // released by TearDown, which then checks that everything is gone
}

TEST(ModuleCreate, LeavesTheObjectEmptyWithoutAPlaceToStoreIt) {
  const std::int64_t modulesBefore = Kavo::Module::LiveObjects();
  const std::int64_t blocksBefore = Kavo::Allocator::LiveBlocks();
  // With nowhere to put the reference nobody could release the object, so neither an object nor a
  // cell may be created.
  Kavo::Module::Create(nullptr, nullptr);
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore);
  EXPECT_EQ(Kavo::Allocator::LiveBlocks(), blocksBefore);
}

TEST(ModuleCreate, DestroyWithoutTheFreeFlagOnlyRunsTheDestructor) {
  // Operation 0 with flags 0 destroys the object in place (its storage is the caller's then);
  // the test returns the storage itself so that nothing leaks.
  LoadedLibrary library(PLATFORM_RESOURCE_FIXTURE);
  ASSERT_TRUE(library.loaded());
  const std::int64_t modulesBefore = Kavo::Module::LiveObjects();
  Kavo::ModuleRef ref{nullptr, nullptr};
  Kavo::Module::Create(library.instance(), &ref);
  ASSERT_NE(ref.object, nullptr);
  ref.object->Destroy(0);
  EXPECT_EQ(Kavo::Module::LiveObjects(), modulesBefore);
  ::operator delete(static_cast<void*>(ref.object));
  // Destroy does not touch the count cell, whatever the flag, so it is disposed here as in the
  // fixture.
  Kavo::Allocator::Dispose(ref.countCell, 4);
}

}  // namespace
