// Fault injection: on one file of every compression and depth kind, every host handle
// allocation, frame creation and file read or seek is made to fail, and every read is cut
// short, one at a time, during open and during import. Each failure gives its result code, leaks
// nothing (handles, frames, open files, the host libraries' allocator blocks) and leaves the
// plug-in able to import again. Everything runs under both conventions of reporting a read cut
// short by the end of the file (a failure, or a success with the short count).
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "fixture_kinds.h"
#include "frame/frame_buffers.h"
#include "kavo/kavo.h"
#include "support/tiff_builder.h"
#include "whole_cycle.h"

namespace corvelle::robust {
namespace {

using Kavo::testing::ShortReads;
constexpr ShortReads kBothConventions[] = {ShortReads::kFail, ShortReads::kSucceed};
const char* ConventionName(ShortReads convention) {
  return convention == ShortReads::kFail ? "short reads fail" : "short reads succeed";
}

// Calls of each kind that one clean open or one clean import makes.
struct CallCounts {
  std::int64_t allocations = 0;
  std::int64_t reads = 0;
  std::int64_t seeks = 0;
  std::int64_t frameCreations = 0;
};

class FaultInjection : public ::testing::TestWithParam<std::size_t> {
 protected:
  void SetUp() override {
    fixture_ = CraftedFixtures().at(GetParam());
    file_ = std::make_unique<testing::TempFile>(fixture_.bytes);
    plugin_ = LinkedPlugin();
    // One clean cycle first: it acquires the frame suites and settles what the host libraries
    // keep for the life of the process, so that the balance below counts only this test.
    const CycleResult warmUp = RunWholeCycle(host_, *plugin_, file_->Utf16Path());
    ASSERT_EQ(warmUp.open, 0) << warmUp.ToString();
    ASSERT_EQ(warmUp.importBgra8, 0) << warmUp.ToString();
    baseline_ = TakeBalance(host_);
  }

  void TearDown() override { Disarm(); }

  // Clears every armed fault (each fires once, but a fault the call did not reach stays armed).
  void Disarm() {
    Kavo::testing::FailNthRead(0);
    Kavo::testing::CutNthRead(0);
    Kavo::testing::FailNthSeek(0);
    host_.FailNthAllocation(0);
    host_.FailNthFrameCreation(0);
    frame::testing::FailNthBufferAllocation(0);
  }

  void ExpectBalanced(const std::string& what) {
    host_.ClearCache();
    const Balance now = TakeBalance(host_);
    EXPECT_EQ(now, baseline_) << what << ": left behind " << now.ToString()
                              << " (before: " << baseline_.ToString() << ")";
    EXPECT_EQ(host_.BadDisposals(), 0) << what;
  }

  CallCounts CountOpen() {
    const CallCounts before = Now();
    host::OpenedFile opened = host_.OpenFile(*plugin_, file_->Utf16Path());
    const CallCounts after = Now();
    EXPECT_EQ(opened.result, 0);
    Dispose(opened);
    return Delta(before, after);
  }

  CallCounts CountImport() {
    host::OpenedFile opened = host_.OpenFile(*plugin_, file_->Utf16Path());
    EXPECT_EQ(opened.result, 0);
    const CallCounts before = Now();
    EXPECT_EQ(
        host_.ImportFrame(*plugin_, opened.fileSlot, opened.record, PixelFormat(opened)).result, 0);
    const CallCounts after = Now();
    Dispose(opened);
    host_.ClearCache();
    return Delta(before, after);
  }

  // Opens the file with one fault armed; expects `expected` and nothing kept.
  void OpenWithFault(const std::string& what, std::int32_t expected) {
    host::OpenedFile opened = host_.OpenFile(*plugin_, file_->Utf16Path());
    EXPECT_EQ(opened.result, expected) << what;
    if (opened.result != 0) {
      EXPECT_EQ(opened.record, nullptr) << what << ": a failed open handed back a record";
      EXPECT_EQ(opened.fileSlot, 0u) << what << ": a failed open wrote the file slot";
    }
    Dispose(opened);
    ExpectBalanced(what);
  }

  // Imports with one fault armed by `arm` (after the open); expects `expected`, then a clean
  // import of the same open file must succeed.
  template <typename Arm>
  void ImportWithFault(const std::string& what, std::int32_t expected, Arm arm) {
    host::OpenedFile opened = host_.OpenFile(*plugin_, file_->Utf16Path());
    ASSERT_EQ(opened.result, 0) << what;
    const std::uint32_t pixelFormat = PixelFormat(opened);
    arm();
    EXPECT_EQ(host_.ImportFrame(*plugin_, opened.fileSlot, opened.record, pixelFormat).result,
              expected)
        << what;
    Disarm();
    host_.ClearCache();
    EXPECT_EQ(host_.ImportFrame(*plugin_, opened.fileSlot, opened.record, pixelFormat).result, 0)
        << what << ": the next import of the same file failed";
    Dispose(opened);
    ExpectBalanced(what);
  }

  std::uint32_t PixelFormat(const host::OpenedFile& opened) {
    std::uint32_t pixelFormat = 0;
    EXPECT_EQ(host_.GetPixelFormat(*plugin_, opened.record, 0, &pixelFormat), 0);
    return pixelFormat;
  }

  void Dispose(const host::OpenedFile& opened) {
    std::uint64_t slot = opened.fileSlot;
    EXPECT_EQ(host_.DisposeFile(*plugin_, &slot, opened.record), 0);
  }

  CallCounts Now() const {
    return {host_.HandleAllocations(), Kavo::testing::ReadCalls(), Kavo::testing::SeekCalls(),
            host_.FrameCreations()};
  }
  static CallCounts Delta(const CallCounts& a, const CallCounts& b) {
    return {b.allocations - a.allocations, b.reads - a.reads, b.seeks - a.seeks,
            b.frameCreations - a.frameCreations};
  }

  NamedFixture fixture_;
  std::unique_ptr<testing::TempFile> file_;
  std::unique_ptr<host::PluginLibrary> plugin_;
  host::SimulatedHost host_;
  Balance baseline_;
};

TEST_P(FaultInjection, EveryFailureDuringOpenIsReported) {
  for (const ShortReads convention : kBothConventions) {
    SCOPED_TRACE(ConventionName(convention));
    host_.SetShortReads(convention);
    const CallCounts open = CountOpen();
    ASSERT_GE(open.allocations, 1);
    ASSERT_GE(open.reads, 2);  // the header and the directory at least
    ASSERT_GE(open.seeks, 2);
    // A failed record allocation is the parser's kImportOk without a handle, which the open
    // handler reports as out of memory.
    for (std::int64_t n = 1; n <= open.allocations; ++n) {
      host_.FailNthAllocation(n);
      OpenWithFault("allocation " + std::to_string(n) + " of " + std::to_string(open.allocations),
                    4);
      host_.FailNthAllocation(0);
    }
    for (std::int64_t n = 1; n <= open.reads; ++n) {
      Kavo::testing::FailNthRead(n);
      OpenWithFault("read " + std::to_string(n) + " of " + std::to_string(open.reads), 33);
      Kavo::testing::FailNthRead(0);
    }
    for (std::int64_t n = 1; n <= open.seeks; ++n) {
      Kavo::testing::FailNthSeek(n);
      OpenWithFault("seek " + std::to_string(n) + " of " + std::to_string(open.seeks), 33);
      Kavo::testing::FailNthSeek(0);
    }
  }
}

TEST_P(FaultInjection, FrameCreationFailuresDuringImportAreReported) {
  for (const ShortReads convention : kBothConventions) {
    SCOPED_TRACE(ConventionName(convention));
    host_.SetShortReads(convention);
    const CallCounts import = CountImport();
    ASSERT_EQ(import.frameCreations, 2) << "the output frame and the band frame";
    struct Case {
      const char* what;
      std::int64_t nth;  // 1: the output frame, 2: the band frame
      std::int32_t result;
      bool nullFrame;
      std::int32_t expected;
    };
    const Case cases[] = {
        {"output frame creation fails", 1, -1, false, 5},
        {"output frame creation fails with the lowest result", 1, INT32_MIN, false, 5},
        // Success without a frame is no output frame either: nothing to copy into or to cache.
        {"output frame creation succeeds without a frame", 1, 0, true, 5},
        {"band frame creation reports failure", 2, -1, false, 4},
        {"band frame creation reports a positive failure", 2, 7, false, 4},
        {"band frame creation succeeds without a frame", 2, 0, true, 1},
    };
    for (const Case& c : cases) {
      ImportWithFault(c.what, c.expected,
                      [&] { host_.FailNthFrameCreation(c.nth, c.result, c.nullFrame); });
    }
  }
}

TEST_P(FaultInjection, ReadAndSeekFailuresDuringImportAreReported) {
  for (const ShortReads convention : kBothConventions) {
    SCOPED_TRACE(ConventionName(convention));
    host_.SetShortReads(convention);
    const CallCounts import = CountImport();
    ASSERT_GE(import.reads, 1);
    ASSERT_GE(import.seeks, 1);
    for (std::int64_t n = 1; n <= import.reads; ++n) {
      ImportWithFault("read " + std::to_string(n) + " of " + std::to_string(import.reads), 1,
                      [&] { Kavo::testing::FailNthRead(n); });
    }
    for (std::int64_t n = 1; n <= import.seeks; ++n) {
      ImportWithFault("seek " + std::to_string(n) + " of " + std::to_string(import.seeks), 1,
                      [&] { Kavo::testing::FailNthSeek(n); });
    }
    // The import takes no host handle of its own; should it ever, each must fail cleanly too.
    for (std::int64_t n = 1; n <= import.allocations; ++n) {
      host::OpenedFile opened = host_.OpenFile(*plugin_, file_->Utf16Path());
      ASSERT_EQ(opened.result, 0);
      host_.FailNthAllocation(n);
      const std::int32_t result =
          host_.ImportFrame(*plugin_, opened.fileSlot, opened.record, PixelFormat(opened)).result;
      EXPECT_NE(result, 0) << "handle allocation " << n << " failed, yet the import succeeded";
      Disarm();
      Dispose(opened);
      ExpectBalanced("import allocation " + std::to_string(n));
    }
  }
}

TEST_P(FaultInjection, BufferAllocationFailuresDuringImportAreReported) {
  for (const ShortReads convention : kBothConventions) {
    SCOPED_TRACE(ConventionName(convention));
    host_.SetShortReads(convention);
    // The import's own heap buffers (chunk, decode buffer, LZW table), failed one at a time until
    // the armed allocation lies past the last one an import makes.
    std::int64_t n = 1;
    for (; n <= 16; ++n) {
      host::OpenedFile opened = host_.OpenFile(*plugin_, file_->Utf16Path());
      ASSERT_EQ(opened.result, 0);
      frame::testing::FailNthBufferAllocation(n);
      const std::int32_t result =
          host_.ImportFrame(*plugin_, opened.fileSlot, opened.record, PixelFormat(opened)).result;
      Disarm();
      Dispose(opened);
      ExpectBalanced("buffer allocation " + std::to_string(n));
      if (result == 0) break;  // fewer than n buffers: every one of them has been failed
      EXPECT_EQ(result, 1) << "buffer allocation " << n;
    }
    EXPECT_GT(n, 1) << "the import allocated no buffer at all";
    EXPECT_LE(n, 16) << "more than 15 buffer allocations in one import";
  }
}

// A read that delivers half of its request: the open fails as on a failed read; the import
// gives the same result and the same frame under both conventions (uncompressed data goes on
// with what arrived, a compressed strip that does not arrive whole fails the import), leaks
// nothing, and the next import of the file succeeds.
TEST_P(FaultInjection, ReadsCutShortAreJudgedAlikeUnderBothConventions) {
  const CallCounts open = CountOpen();
  const CallCounts import = CountImport();
  for (const ShortReads convention : kBothConventions) {
    SCOPED_TRACE(ConventionName(convention));
    host_.SetShortReads(convention);
    for (std::int64_t n = 1; n <= open.reads; ++n) {
      Kavo::testing::CutNthRead(n);
      OpenWithFault("read " + std::to_string(n) + " of " + std::to_string(open.reads) + " cut", 33);
      Kavo::testing::CutNthRead(0);
    }
  }
  const bool compressed = fixture_.name.find("-none") == std::string::npos;  // by its name
  for (std::int64_t n = 1; n <= import.reads; ++n) {
    const std::string what =
        "import read " + std::to_string(n) + " of " + std::to_string(import.reads) + " cut";
    std::int32_t results[2] = {-1, -1};
    std::uint64_t frames[2] = {0, 0};
    for (int c = 0; c < 2; ++c) {
      host_.SetShortReads(kBothConventions[c]);
      host::OpenedFile opened = host_.OpenFile(*plugin_, file_->Utf16Path());
      ASSERT_EQ(opened.result, 0) << what;
      const std::uint32_t pixelFormat = PixelFormat(opened);
      Kavo::testing::CutNthRead(n);
      const host::ImportedFrame imported =
          host_.ImportFrame(*plugin_, opened.fileSlot, opened.record, pixelFormat);
      Disarm();
      results[c] = imported.result;
      frames[c] = imported.result == 0 ? FrameDigest(imported.frame) : 0;
      host_.ClearCache();
      EXPECT_EQ(host_.ImportFrame(*plugin_, opened.fileSlot, opened.record, pixelFormat).result, 0)
          << what << ": the next import of the same file failed";
      Dispose(opened);
      ExpectBalanced(what);
    }
    host_.SetShortReads(ShortReads::kFail);
    EXPECT_EQ(results[0], results[1]) << what;
    EXPECT_EQ(frames[0], frames[1]) << what << ": other frames";
    EXPECT_TRUE(results[0] == 0 || results[0] == 1) << what << ": gave " << results[0];
    if (compressed) {
      EXPECT_EQ(results[0], 1) << what;
    }
  }
}

std::string FixtureName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name = CraftedFixtures().at(info.param).name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FaultInjection,
                         ::testing::Range<std::size_t>(0, CraftedFixtures().size()), FixtureName);

}  // namespace
}  // namespace corvelle::robust
