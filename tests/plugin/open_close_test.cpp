// Opening and closing files (selectors 39, 8, 9): the file object, the record handle, reuse of a
// held record, and the release of everything on every failure.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kavo/kavo.h"
#include "plugin_fixture.h"
#include "tiny_tiff.h"

namespace corvelle::testing {
namespace {

// Drives open, close and dispose on a small TIFF written afresh for each test, and follows the two
// things an open hands out, the file slot and the record handle. Close ends only the file, so the
// record can be passed to a later open; dispose ends both. The fixture compares the number of open
// file objects before and after, and PluginTest counts live handles, so a leak fails a test that
// never looks for it. This constant is the -1 that close leaves in a slot, distinct from the 0 of
// a slot never filled.
constexpr std::uint64_t kClosed = ~std::uint64_t{0};

class OpenClose : public PluginTest {
 protected:
  void SetUp() override {
    // The running test's name, together with the process tag, goes into the file name, so tests
    // run side by side do not share a file.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A name outside ASCII: the path reaches the file object as UTF-16.
    path_ = std::filesystem::temp_directory_path() / std::filesystem::path(u8"corvelle-\u00f6ffnen-");
    path_ += std::string(info->name()) + "-" + ProcessFileTag() + ".tif";
    WriteFile(path_, TinyGreyTiff(5, 3, 1, true));
    filesOpenBefore_ = Kavo::testing::OpenFiles();
  }
  void TearDown() override {
    std::filesystem::remove(path_);
    EXPECT_EQ(Kavo::testing::OpenFiles(), filesOpenBefore_) << "file objects left open";
    // This override replaces the base version, so without the explicit call the check for leaked
    // handles would be lost.
    PluginTest::TearDown();
  }
  std::u16string path() const { return path_.u16string(); }

  std::filesystem::path path_;
  std::int64_t filesOpenBefore_ = 0;
};

TEST_F(OpenClose, OpenStoresTheFileAndTheRecord) {
  const host::OpenedFile opened = host_.OpenFile(plugin(), path(), nullptr, 0, 0x11223344);
  ASSERT_EQ(opened.result, 0);
  EXPECT_NE(opened.fileSlot, 0u);
  EXPECT_NE(opened.fileSlot, kClosed);
  ASSERT_NE(opened.record, nullptr);
  EXPECT_EQ(host_.HandleSize(opened.record), tiff::kInitialRecordSize);
  const auto* record = static_cast<const tiff::TiffImageRecord*>(*opened.record);
  EXPECT_EQ(record->hostIdentifier, 0x11223344u);
  EXPECT_EQ(record->width, 5);
  EXPECT_EQ(record->height, 3);
  EXPECT_EQ(Kavo::testing::OpenFiles(), filesOpenBefore_ + 1);

  // Close writes through the pointer it is given and the opened result is const, so the slot is
  // copied first.
  std::uint64_t slot = opened.fileSlot;
  EXPECT_EQ(host_.CloseFile(plugin(), &slot), 0);
  EXPECT_EQ(slot, kClosed);
  // Closing again finds -1 and does nothing.
  EXPECT_EQ(host_.CloseFile(plugin(), &slot), 0);
  EXPECT_EQ(slot, kClosed);
  // The record outlives the close; dispose drops it.
  EXPECT_EQ(host_.LiveHandles(), 1);
  EXPECT_EQ(host_.DisposeFile(plugin(), &slot, opened.record), 0);
  EXPECT_EQ(host_.LiveHandles(), 0);
}

TEST_F(OpenClose, AccessModeOneAsksForReadWrite) {
  // Each pair holds the access mode and the value expected for both access and share. Mode 1 gives
  // 3; each of the other modes tried, -1 included, gives 1.
  const std::vector<std::pair<std::int32_t, std::uint32_t>> cases = {
      {1, 3}, {0, 1}, {2, 1}, {3, 1}, {-1, 1}};
  for (const auto& [accessMode, expected] : cases) {
    SCOPED_TRACE(accessMode);
    host::OpenedFile opened = host_.OpenFile(plugin(), path(), nullptr, accessMode);
    ASSERT_EQ(opened.result, 0);
    const Kavo::testing::CreateCall call = Kavo::testing::LastCreate();
    EXPECT_EQ(call.access, expected);
    EXPECT_EQ(call.share, expected);
    EXPECT_EQ(call.disposition, 8u);
    EXPECT_EQ(call.attributes, 1u);
    EXPECT_FALSE(call.flag);
    EXPECT_EQ(host_.DisposeFile(plugin(), &opened.fileSlot, opened.record), 0);
  }
}

TEST_F(OpenClose, ReopenWithAHeldRecordNeverReadsTheFile) {
  host::OpenedFile first = host_.OpenFile(plugin(), path(), nullptr, 0, 1);
  ASSERT_EQ(first.result, 0);
  ASSERT_EQ(host_.CloseFile(plugin(), &first.fileSlot), 0);
  // The block is read through this pointer again after the second open, which works only if that
  // open neither frees nor moves it.
  const auto* record = static_cast<const tiff::TiffImageRecord*>(*first.record);
  const std::vector<std::uint8_t> before(reinterpret_cast<const std::uint8_t*>(record),
                                         reinterpret_cast<const std::uint8_t*>(record) + 808);

  // The file is replaced on disk by something that is no TIFF at all.
  WriteFile(path_, std::vector<std::uint8_t>(100, 'x'));
  // The new contents could be noticed only by seeking or reading, so unchanged counts together
  // with result 0 show that the held record was enough.
  const std::int64_t readsBefore = Kavo::testing::ReadCalls();
  const std::int64_t seeksBefore = Kavo::testing::SeekCalls();
  host::OpenedFile again = host_.OpenFile(plugin(), path(), first.record, 0, 2);
  ASSERT_EQ(again.result, 0);
  EXPECT_EQ(Kavo::testing::ReadCalls(), readsBefore);
  EXPECT_EQ(Kavo::testing::SeekCalls(), seeksBefore);
  EXPECT_EQ(again.record, first.record);
  EXPECT_EQ(host_.LiveHandles(), 1) << "no second record";

  // Only hostIdentifier changed.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record);
  for (std::size_t i = 0; i < 808; ++i) {
    // Bytes 4 to 7 are hostIdentifier, which goes from 1 to 2 with the second open.
    if (i >= 4 && i < 8) continue;
    EXPECT_EQ(bytes[i], before[i]) << "byte " << i;
  }
  EXPECT_EQ(record->hostIdentifier, 2u);
  EXPECT_EQ(host_.DisposeFile(plugin(), &again.fileSlot, again.record), 0);
}

TEST_F(OpenClose, FailuresKeepTheSlotsAndReleaseEverything) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> contents;  // empty: no file at all
    std::int32_t result;
  };
  std::vector<std::uint8_t> version43 = TinyGreyTiff(2, 2, 1, true);
  // Byte 2 is the low byte of the version in a little-endian file, so 42 becomes 43 while the byte
  // order mark stays valid.
  version43[2] = 43;
  // The four bytes of the last case are a correct mark and version that end before the directory
  // offset, hence 33 and not the 29 of a foreign file.
  const std::vector<Case> cases = {
      {"missing file", {}, 31},
      {"not a TIFF", std::vector<std::uint8_t>(64, 'x'), 29},
      {"BigTIFF version", version43, 29},
      {"unsupported compression", TinyGreyTiff(2, 2, 7, false), 30},
      {"cut short", std::vector<std::uint8_t>{'I', 'I', 42, 0}, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the file from SetUp would still be there and the missing file case would open
    // it.
    std::filesystem::remove(path_);
    if (!c.contents.empty()) WriteFile(path_, c.contents);
    const host::OpenedFile opened = host_.OpenFile(plugin(), path());
    EXPECT_EQ(opened.result, c.result);
    EXPECT_EQ(opened.fileSlot, 0u) << "slot untouched";
    EXPECT_EQ(opened.record, nullptr) << "recordHandle untouched";
    EXPECT_EQ(host_.LiveHandles(), 0);
    EXPECT_EQ(Kavo::testing::OpenFiles(), filesOpenBefore_);
  }
}

// A failed host allocation inside the parser is reported by open as out of memory, whichever
// allocation it was, and nothing stays allocated.
TEST_F(OpenClose, EveryFailedAllocationIsOutOfMemory) {
  // Fails the first allocation, then the second and so on, until an open finishes with fewer than
  // n attempts. If an open needed two, n = 1 and n = 2 would give 4, and n = 3 would succeed and
  // end the loop.
  for (std::int64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    host_.FailNthAllocation(n);
    const std::int64_t attemptsBefore = host_.HandleAllocations();
    host::OpenedFile opened = host_.OpenFile(plugin(), path());
    const bool reached = host_.HandleAllocations() - attemptsBefore >= n;
    // Switched off at once, so that the armed failure cannot strike anything after the open.
    host_.FailNthAllocation(0);
    if (!reached) {
      ASSERT_EQ(opened.result, 0);
      EXPECT_EQ(host_.DisposeFile(plugin(), &opened.fileSlot, opened.record), 0);
      break;
    }
    EXPECT_EQ(opened.result, 4);
    EXPECT_EQ(opened.record, nullptr);
    EXPECT_EQ(host_.LiveHandles(), 0);
    // The loop has no limit of its own; this stops it if every n keeps being reached.
    ASSERT_LT(n, 10) << "more handle allocations than a one-strip file needs";
  }
}

TEST_F(OpenClose, CloseAndDisposeToleratesEmptySlots) {
  // With no slot pointer at all, both selectors still have to return 0.
  EXPECT_EQ(host_.Call(plugin(), 8, 0, 0), 0);
  EXPECT_EQ(host_.Call(plugin(), 9, 0, 0), 0);
  std::uint64_t slot = 0;
  EXPECT_EQ(host_.CloseFile(plugin(), &slot), 0);
  EXPECT_EQ(slot, 0u) << "an empty slot stays as it was";

  // Dispose with a null record only closes.
  host::OpenedFile opened = host_.OpenFile(plugin(), path());
  ASSERT_EQ(opened.result, 0);
  EXPECT_EQ(host_.DisposeFile(plugin(), &opened.fileSlot, nullptr), 0);
  EXPECT_EQ(opened.fileSlot, kClosed);
  EXPECT_EQ(host_.LiveHandles(), 1);
  // Dispose was not given the record, so the handle still belongs to the test.
  host_.DisposeHandle(opened.record);
}

}  // namespace
}  // namespace corvelle::testing
