// The host's side of the boundary as a plug-in finds it: HostParams, the callback directory,
// memory handles, the suites, frame creation, the cache, and fault injection.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "corvelle_host/simulated_host.h"
#include "fake_plugin.h"
#include "pictura/pictura.h"

namespace corvelle::testing {
namespace {

using host::SimulatedHost;

// Every byte of `block` outside the named [offset, offset + 8) fields holds the host fill.
void ExpectFilledOutside(const void* block, std::size_t size, std::vector<std::size_t> fields) {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  for (std::size_t i = 0; i < size; ++i) {
    bool inField = false;
    // The range is half open: a field at 12 exempts bytes 12 to 19, while 11 and 20 must still
    // hold the fill. What the exempted bytes contain is not judged here.
    for (std::size_t offset : fields) inField |= i >= offset && i < offset + 8;
    if (!inField) {
      EXPECT_EQ(bytes[i], 0x5A) << "byte " << i;
    }
  }
}

TEST(HostBlocks, HostParamsLeadToTheCallbacksAndNothingElse) {
  SimulatedHost host;
  const void* seenHost = nullptr;
  FakePlugin plugin([&](std::uint32_t, void* hostParams, std::int64_t, std::int64_t) {
    seenHost = hostParams;
    return 0;
  });
  ASSERT_EQ(host.Call(*plugin, 0, 0, 0), 0);
  ASSERT_EQ(seenHost, host.hostParams());

  const HostServices services(host.hostParams());
  EXPECT_EQ(services.memory, host.memoryCallbacks());
  // Offsets 12, 4 and 28 are not multiples of eight, so these eight-byte fields are not naturally
  // aligned in an aligned block. Fill everywhere else means that a plug-in reading any other
  // offset gets 0x5A bytes instead of a plausible zero.
  ExpectFilledOutside(host.hostParams(), 64, {12});
  ExpectFilledOutside(services.directory, 64, {4, 28});
  ExpectFilledOutside(services.memory, 96, {32, 56});
  ExpectFilledOutside(services.utility, 96, {56});
  ExpectFilledOutside(services.getBasicSuite(), 64, {0});

  // A second host has its own HostParams and directory, and the same process-wide tables.
  SimulatedHost other;
  const HostServices otherServices(other.hostParams());
  // The blocks that differ from host to host are compared apart from the shared tables. Because
  // the tables are shared, a callback has to find its host through SimulatedHost::Active(), which
  // the ActiveHost tests cover.
  EXPECT_NE(other.hostParams(), host.hostParams());
  EXPECT_NE(otherServices.directory, services.directory);
  EXPECT_EQ(otherServices.memory, services.memory);
  EXPECT_EQ(otherServices.utility, services.utility);
}

TEST(HostBlocks, HandlesAreSlotsHoldingFilledBlocks) {
  SimulatedHost host;
  FakePlugin plugin([](std::uint32_t, void* hostParams, std::int64_t, std::int64_t) {
    const HostServices services(hostParams);
    void** handle = services.allocate(300);
    // Each step returns its own non-zero code, so a failing Call below tells which one went wrong:
    // 1 for no block, 2 for wrong fill, 3 for no zero-byte handle.
    if (handle == nullptr || *handle == nullptr) return 1;
    const auto* block = static_cast<const std::uint8_t*>(*handle);
    for (int i = 0; i < 300; ++i) {
      if (block[i] != 0xBD) return 2;  // never handed out cleared
    }
    std::memset(*handle, 0, 300);  // the whole block is the plug-in's to write
    services.dispose(handle);
    // A request for zero bytes still has to give a handle, so that null can mean failure alone.
    // Only the handle is checked, not the block pointer in it.
    void** kept = services.allocate(0);
    return kept != nullptr ? 0 : 3;
  });
  EXPECT_EQ(host.Call(*plugin, 0, 0, 0), 0);
  EXPECT_EQ(host.LiveHandles(), 1);  // the zero-byte handle is kept
  // The 300-byte and the zero-byte request both count; disposing of the first lowers the live
  // count but not this one.
  EXPECT_EQ(host.HandleAllocations(), 2);
  EXPECT_EQ(host.BadDisposals(), 0);
}

TEST(HostBlocks, HandleAccounting) {
  SimulatedHost host;
  host::Handle a = host.AllocateHandle(16);
  host::Handle b = host.AllocateHandle(1000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(host.HandleSize(a), 16u);
  EXPECT_EQ(host.HandleSize(b), 1000u);
  EXPECT_EQ(host.LiveHandles(), 2);

  host.DisposeHandle(a);
  EXPECT_EQ(host.LiveHandles(), 1);
  // A handle that is no longer live has size 0, the way to tell it from b, which keeps its 1000
  // bytes throughout.
  EXPECT_EQ(host.HandleSize(a), 0u);

  // Freed twice, never the host's, null: counted and otherwise ignored (never read through).
  host.DisposeHandle(a);
  int local = 0;
  void* foreignBlock = &local;
  // This has the shape of a handle, a pointer to a block pointer, but the host did not hand it
  // out, so it has to be recognised by its address and not by its form.
  host.DisposeHandle(&foreignBlock);
  // The address is made of eight fill bytes, which is what a plug-in would pass after taking a
  // handle from a field the host never set.
  host.DisposeHandle(reinterpret_cast<host::Handle>(std::uintptr_t{0x5A5A5A5A5A5A5A5A}));
  host.DisposeHandle(nullptr);
  // The four are the second disposal of a, the local pointer, the fill address and null. None of
  // them may disturb b, hence the checks that follow.
  EXPECT_EQ(host.BadDisposals(), 4);
  EXPECT_EQ(host.LiveHandles(), 1);
  EXPECT_EQ(host.HandleSize(b), 1000u);

  // Too large for any real host: no handle, but the attempt counts.
  EXPECT_EQ(host.AllocateHandle(SimulatedHost::kMaxHandleBytes + 1), nullptr);
  // a, b and the refused request make three attempts, though only two handles ever existed.
  EXPECT_EQ(host.HandleAllocations(), 3);
  EXPECT_EQ(host.LiveHandles(), 1);
  host.DisposeHandle(b);
  EXPECT_EQ(host.LiveHandles(), 0);
}

TEST(HostBlocks, HandlesStillLiveAreFreedWithTheHost) {
  // Leak checkers would report these blocks if the host forgot them.
  SimulatedHost host;
  ASSERT_NE(host.AllocateHandle(64), nullptr);
  ASSERT_NE(host.AllocateHandle(64), nullptr);
  EXPECT_EQ(host.LiveHandles(), 2);
}

struct AllocationFault {
  std::int64_t n;              // FailNthAllocation argument, given after `before` allocations
  int before;                  // allocations made before the fault is armed
  std::vector<bool> succeeds;  // the next allocations after arming
};

class AllocationFaults : public ::testing::TestWithParam<AllocationFault> {};

TEST_P(AllocationFaults, OnlyTheNthAttemptFromArmingFailsAndOnlyOnce) {
  const AllocationFault& c = GetParam();
  SimulatedHost host;
  std::vector<host::Handle> handles;
  for (int i = 0; i < c.before; ++i) handles.push_back(host.AllocateHandle(8));
  // Counting starts here, not at the host's first allocation: with n = 2 after two earlier
  // allocations, the next one succeeds, the one after it fails, and the third succeeds again.
  host.FailNthAllocation(c.n);
  for (std::size_t i = 0; i < c.succeeds.size(); ++i) {
    host::Handle handle = host.AllocateHandle(8);
    EXPECT_EQ(handle != nullptr, c.succeeds[i]) << "allocation " << i + 1 << " after arming";
    // Only real handles are kept, because disposing of null counts as a bad disposal and would
    // upset the last check.
    if (handle != nullptr) handles.push_back(handle);
  }
  // Failed attempts are included: the case {1, 5, {false, true}} gives 5 + 2 = 7 attempts but 6
  // live handles.
  EXPECT_EQ(host.HandleAllocations(), c.before + static_cast<std::int64_t>(c.succeeds.size()));
  EXPECT_EQ(host.LiveHandles(), static_cast<std::int64_t>(handles.size()));
  for (host::Handle handle : handles) host.DisposeHandle(handle);
  EXPECT_EQ(host.BadDisposals(), 0);
}

// The rows with n = 0 and n = -1 expect no failure at all, so neither value arms anything.
INSTANTIATE_TEST_SUITE_P(Table, AllocationFaults,
                         ::testing::Values(AllocationFault{0, 0, {true, true, true}},
                                           AllocationFault{1, 0, {false, true, true}},
                                           AllocationFault{3, 0, {true, true, false, true}},
                                           AllocationFault{1, 5, {false, true}},
                                           AllocationFault{2, 2, {true, false, true}},
                                           AllocationFault{-1, 0, {true, true}}));

TEST(HostBlocks, AllocationFaultRearmedOrCancelled) {
  SimulatedHost host;
  host.FailNthAllocation(2);
  host.FailNthAllocation(0);  // cancelled before it fired
  host::Handle a = host.AllocateHandle(8);
  host::Handle b = host.AllocateHandle(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  host.FailNthAllocation(1);
  // Arming replaces the pending fault and restarts the count: c would have failed under the first
  // arming, but it succeeds and the allocation after it fails.
  host.FailNthAllocation(2);  // the later arming wins
  host::Handle c = host.AllocateHandle(8);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(host.AllocateHandle(8), nullptr);
  for (host::Handle handle : {a, b, c}) host.DisposeHandle(handle);
}

TEST(Suites, AcquiredByExactNameAndVersionOnly) {
  SimulatedHost host;
  struct Ask {
    const char* name;
    std::int32_t version;
    bool found;
  };
  // The refused rows are near misses: a neighbouring version, the cache suite asked for with the
  // creator's version 3, and names that differ by a trailing space, by case or by a missing digit.
  // A lookup that compared prefixes, ignored case or took the nearest version would let one of
  // them through.
  const std::vector<Ask> asks = {
      {kCreatorName, 3, true},
      {kCacheName, 6, true},
      {kCreatorName, 2, false},
      {kCreatorName, 4, false},
      {kCacheName, 3, false},
      {kCacheName, 5, false},
      {"Quorvane Vexl Creator 2 Suite ", 3, false},
      {"quorvane vexl creator 2 suite", 3, false},
      {"Quorvane Vexl Creator Suite", 3, false},
      {"", 3, false},
  };
  std::vector<const void*> found;
  std::int64_t acquisitions = 0;
  FakePlugin plugin([&](std::uint32_t, void* hostParams, std::int64_t, std::int64_t) {
    const HostServices services(hostParams);
    const void* basic = services.getBasicSuite();
    if (basic == nullptr) return 1;
    auto acquire = HostServices::First<HostServices::Acquire>(basic);
    for (const Ask& ask : asks) {
      // The address of the row serves as a non-null marker. Starting from null would not show
      // whether a refused request had written null to the out pointer.
      const void* untouched = &ask;
      const void* suite = untouched;
      const std::int32_t result = acquire(ask.name, ask.version, &suite);
      EXPECT_EQ(result == 0, ask.found) << ask.name << " v" << ask.version;
      if (ask.found) {
        EXPECT_NE(suite, untouched);
        found.push_back(suite);
        ++acquisitions;
      } else {
        EXPECT_EQ(suite, untouched) << "out pointer written for " << ask.name;
      }
    }
    const void* suite = nullptr;
    // A null name or a null out pointer must come back as an error. Neither request adds to
    // acquisitions, so the count compared below also shows that refused requests are not counted.
    EXPECT_NE(acquire(nullptr, 3, &suite), 0);
    EXPECT_NE(acquire(kCreatorName, 3, nullptr), 0);
    return 0;
  });
  ASSERT_EQ(host.Call(*plugin, 0, 0, 0), 0);
  // This has to stop the test if it fails, since the next line indexes both entries.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0], found[1]);
  EXPECT_EQ(host.SuiteAcquisitions(), acquisitions);
  // Each suite block holds its first function and the host fill after it.
  for (const void* suite : found) ExpectFilledOutside(suite, 64, {0});
}

TEST(Suites, BasicSuiteCanBeWithheld) {
  SimulatedHost host;
  // Starts as a non-null address, so the null seen after the first call can only have been written
  // by the callback. The setting is then switched on the same host, which shows that it is
  // consulted on each call and not fixed at construction.
  const void* basic = &host;
  FakePlugin plugin([&](std::uint32_t, void* hostParams, std::int64_t, std::int64_t) {
    basic = HostServices(hostParams).getBasicSuite();
    return 0;
  });
  host.SetOfferBasicSuite(false);
  EXPECT_FALSE(host.offersBasicSuite());
  host.Call(*plugin, 0, 0, 0);
  EXPECT_EQ(basic, nullptr);
  host.SetOfferBasicSuite(true);
  host.Call(*plugin, 0, 0, 0);
  EXPECT_NE(basic, nullptr);
}

// A creator call as the plug-in makes it, into a slot pre-set to `sentinel`.
struct CreateResult {
  std::int32_t result;
  void* slot;
};

CreateResult CreateThroughSuite(SimulatedHost& host, std::uint32_t format, std::int32_t width,
                                std::int32_t height, void* sentinel) {
  // The -99 stays if the creator is never reached. Callers that only expect a negative result
  // would accept it, so the missing suite is also reported through the return value 1, which the
  // check on Call catches.
  CreateResult out{-99, sentinel};
  FakePlugin plugin([&](std::uint32_t, void* hostParams, std::int64_t, std::int64_t) {
    const void* creator = HostServices(hostParams).Suite(kCreatorName, 3);
    if (creator == nullptr) return 1;
    // The arguments after the slot are kind 2, the format, the size, the flag and then 0, 1, 1,
    // which the host records as a, b and c.
    out.result = HostServices::First<HostServices::Create>(creator)(&out.slot, 2, format, width,
                                                                    height, false, 0, 1, 1);
    return 0;
  });
  EXPECT_EQ(host.Call(*plugin, 0, 0, 0), 0);
  return out;
}

TEST(Frames, CreatedThroughTheCreatorSuiteAndRecorded) {
  // Taken outside the inner scope and compared again after it, so the host's destruction is part
  // of the balance. Live frames are counted for the process, not per host, hence the differences
  // instead of fixed numbers.
  const std::int64_t liveBefore = vexlLiveFrames();
  {
    SimulatedHost host;
    const CreateResult made = CreateThroughSuite(host, kBgra16, 7, 3, nullptr);
    ASSERT_EQ(made.result, 0);
    auto* frame = static_cast<VexlFrame*>(made.slot);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(vexlGetWidth(frame), 7);
    EXPECT_EQ(vexlGetHeight(frame), 3);
    EXPECT_EQ(vexlGetPixelFormat(frame), kBgra16);
    EXPECT_EQ(host.LiveFrames(), liveBefore + 1);
    EXPECT_EQ(host.FrameCreations(), 1);

    ASSERT_EQ(host.frameCreationCalls().size(), 1u);
    const host::FrameCreationCall& call = host.frameCreationCalls()[0];
    EXPECT_EQ(call.kind, 2);
    EXPECT_EQ(call.pixelFormat, kBgra16);
    EXPECT_EQ(call.width, 7);
    EXPECT_EQ(call.height, 3);
    EXPECT_FALSE(call.flag);
    EXPECT_EQ(call.a, 0);
    EXPECT_EQ(call.b, 1);
    EXPECT_EQ(call.c, 1);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.frame, frame);
    // The frame was not handed to the cache, so ClearCache and the host's destructor leave it
    // alone.
    vexlDispose(frame);  // a frame the plug-in keeps for itself is its to dispose of
  }
  EXPECT_EQ(vexlLiveFrames(), liveBefore);
}

TEST(Frames, RefusedCreationsLeaveTheSlotAlone) {
  SimulatedHost host;
  int sentinelCell = 0;
  void* const sentinel = &sentinelCell;
  struct Refusal {
    const char* what;
    std::uint32_t format;
    std::int32_t width, height;
  };
  for (const Refusal& r :
       {Refusal{"unknown pixel format", 0x41424344, 4, 4}, Refusal{"negative width", kBgra8, -1, 4},
        Refusal{"negative height", kBgra8, 4, -5},
        Refusal{"beyond the frame limit", kBgra16, 65535, 65535}}) {
    const CreateResult made = CreateThroughSuite(host, r.format, r.width, r.height, sentinel);
    EXPECT_LT(made.result, 0) << r.what;
    EXPECT_EQ(made.slot, sentinel) << r.what;
  }
  // Refused creations count as attempts and are recorded too, with a null frame, so a test can see
  // what was asked for even when nothing was made.
  EXPECT_EQ(host.FrameCreations(), 4);
  EXPECT_EQ(host.frameCreationCalls().size(), 4u);
  for (const host::FrameCreationCall& call : host.frameCreationCalls()) {
    EXPECT_EQ(call.frame, nullptr);
  }

  // The limit is the host's setting: 16 x 16 x 4 bytes fit in 1024, 17 x 16 do not.
  host.SetMaxFrameBytes(1024);
  // 16 x 16 x 4 is exactly 1024, so the limit itself is allowed; 17 x 16 x 4 is 1088 and is
  // refused.
  CreateResult fits = CreateThroughSuite(host, kBgra8, 16, 16, sentinel);
  EXPECT_EQ(fits.result, 0);
  EXPECT_NE(fits.slot, sentinel);
  vexlDispose(static_cast<VexlFrame*>(fits.slot));
  EXPECT_LT(CreateThroughSuite(host, kBgra8, 17, 16, sentinel).result, 0);
}

TEST(Frames, EmptyFramesAreFrames) {
  SimulatedHost host;
  // Zero is a valid size, unlike the negative ones above: the call succeeds and stores a real
  // frame that has to be disposed of.
  const CreateResult made = CreateThroughSuite(host, kBgra8, 0, 0, nullptr);
  EXPECT_EQ(made.result, 0);
  ASSERT_NE(made.slot, nullptr);
  vexlDispose(static_cast<VexlFrame*>(made.slot));
}

struct FrameFault {
  const char* name;
  std::int64_t n;
  std::int32_t result;
  bool nullFrame;
  // For three creations in a row: the result and whether a frame (non-null) is stored.
  std::vector<std::int32_t> results;
  std::vector<const char*> slots;  // "frame", "null" (stored null), "untouched"
};

class FrameFaults : public ::testing::TestWithParam<FrameFault> {};

TEST_P(FrameFaults, TheNthCreationFailsAsAskedOnce) {
  const FrameFault& c = GetParam();
  const std::int64_t liveBefore = vexlLiveFrames();
  SimulatedHost host;
  // Without nullFrame the chosen call returns c.result and leaves the slot alone. With it the call
  // reports 0 and stores null, the case of a host that claims success without a frame, and
  // c.result plays no part.
  host.FailNthFrameCreation(c.n, c.result, c.nullFrame);
  int sentinelCell = 0;
  void* const sentinel = &sentinelCell;
  for (std::size_t i = 0; i < c.results.size(); ++i) {
    SCOPED_TRACE(i);
    const CreateResult made = CreateThroughSuite(host, kBgra8, 2, 2, sentinel);
    EXPECT_EQ(made.result, c.results[i]);
    const std::string slot = c.slots[i];
    if (slot == "frame") {
      EXPECT_NE(made.slot, sentinel);
      EXPECT_NE(made.slot, nullptr);
      // The expectations above do not stop the test, so this guard keeps a failed creation from
      // passing the address of a stack variable to vexlDispose.
      if (made.slot != sentinel) vexlDispose(static_cast<VexlFrame*>(made.slot));
    } else if (slot == "null") {
      EXPECT_EQ(made.slot, nullptr);
    } else {
      EXPECT_EQ(made.slot, sentinel);
    }
  }
  EXPECT_EQ(host.FrameCreations(), static_cast<std::int64_t>(c.results.size()));
  EXPECT_EQ(vexlLiveFrames(), liveBefore);
}

// In second_positive the first creation gives a frame, the second returns 7 with the slot
// untouched, and the third gives a frame again. The 7 shows that the code is passed on unchanged
// and that a failure need not be negative. In second_null the -1 appears nowhere in the expected
// results.
INSTANTIATE_TEST_SUITE_P(
    Table, FrameFaults,
    ::testing::Values(
        FrameFault{"never", 0, -1, false, {0, 0, 0}, {"frame", "frame", "frame"}},
        FrameFault{"first", 1, -1, false, {-1, 0, 0}, {"untouched", "frame", "frame"}},
        FrameFault{"second_positive", 2, 7, false, {0, 7, 0}, {"frame", "untouched", "frame"}},
        FrameFault{"second_null", 2, -1, true, {0, 0, 0}, {"frame", "null", "frame"}},
        FrameFault{"third_null", 3, -5, true, {0, 0, 0}, {"frame", "frame", "null"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Cache, KeepsEveryFrameItIsHandedUntilCleared) {
  const std::int64_t liveBefore = vexlLiveFrames();
  SimulatedHost host;
  std::vector<std::int32_t> cacheResults;
  FakePlugin plugin([&](std::uint32_t, void* hostParams, std::int64_t p1, std::int64_t) {
    const HostServices services(hostParams);
    const void* creator = services.Suite(kCreatorName, 3);
    const void* cache = services.Suite(kCacheName, 6);
    if (creator == nullptr || cache == nullptr) return 1;
    void* frame = nullptr;
    if (HostServices::First<HostServices::Create>(creator)(&frame, 2, kBgra8, 3, 1, false, 0, 1,
                                                           1) != 0) {
      return 2;
    }
    auto cacheFrame = HostServices::First<HostServices::Cache>(cache);
    // The entry's first parameter is passed on as the host identifier, so the two calls below can
    // be told apart in the cache by 0x1234 and 0x5678.
    cacheResults.push_back(cacheFrame(static_cast<std::uint32_t>(p1), 0, frame, 0, 0, 0));
    cacheResults.push_back(cacheFrame(static_cast<std::uint32_t>(p1), 0, nullptr, 0, 0, 0));
    return 0;
  });
  ASSERT_EQ(host.Call(*plugin, 0, 0x1234, 0), 0);
  ASSERT_EQ(host.Call(*plugin, 0, 0x5678, 0), 0);
  // Each call caches its frame with result 0 and is then refused a null frame with -1. The refused
  // ones leave no entry, so two calls give a cache of two.
  EXPECT_EQ(cacheResults, (std::vector<std::int32_t>{0, -1, 0, -1}));
  ASSERT_EQ(host.cache().size(), 2u);
  EXPECT_EQ(host.cache()[0].hostIdentifier, 0x1234u);
  EXPECT_EQ(host.cache()[1].hostIdentifier, 0x5678u);
  EXPECT_NE(host.cache()[0].frame, host.cache()[1].frame);
  EXPECT_EQ(vexlGetWidth(host.cache()[0].frame), 3);
  // The plug-in disposes of neither frame after caching it; both stay live until ClearCache
  // releases them.
  EXPECT_EQ(host.LiveFrames(), liveBefore + 2);
  host.ClearCache();
  EXPECT_TRUE(host.cache().empty());
  EXPECT_EQ(host.LiveFrames(), liveBefore);
}

TEST(Cache, RecordsTheOtherArgumentsAndDisposesARepeatedFrameOnce) {
  const std::int64_t liveBefore = vexlLiveFrames();
  {
    SimulatedHost host;
    VexlFrame* frame = vexlCreateFrame(1, 1, kBgra8);
    ASSERT_NE(frame, nullptr);
    FakePlugin plugin([&](std::uint32_t, void* hostParams, std::int64_t, std::int64_t) {
      const void* cache = HostServices(hostParams).Suite(kCacheName, 6);
      auto cacheFrame = HostServices::First<HostServices::Cache>(cache);
      // 1 << 40 does not fit in 32 bits, so finding it again in c shows that this argument is kept
      // at full width.
      cacheFrame(9, 1, frame, 2, std::int64_t{1} << 40, 3);
      // Handing over the same frame again is accepted and gets its own entry. Its result becomes
      // that of Call, where the assertion checks it.
      return cacheFrame(9, 0, frame, 0, 0, 0);
    });
    ASSERT_EQ(host.Call(*plugin, 0, 0, 0), 0);
    ASSERT_EQ(host.cache().size(), 2u);
    const host::CachedFrame& first = host.cache()[0];
    EXPECT_EQ(first.a, 1);
    EXPECT_EQ(first.b, 2);
    EXPECT_EQ(first.c, std::int64_t{1} << 40);
    EXPECT_EQ(first.d, 3);
  }  // the host's destructor disposes of the frame once (a second dispose would fault)
  EXPECT_EQ(vexlLiveFrames(), liveBefore);
}

TEST(ActiveHost, CallbacksReachTheCallingHost) {
  SimulatedHost first;
  SimulatedHost second;
  // The host constructed last is the active one, so the call through first below has to switch
  // away from second and back.
  EXPECT_EQ(SimulatedHost::Active(), &second);
  const SimulatedHost* seen = nullptr;
  FakePlugin plugin([&](std::uint32_t, void* hostParams, std::int64_t, std::int64_t) {
    seen = SimulatedHost::Active();
    HostServices services(hostParams);
    services.dispose(services.allocate(4));
    return 0;
  });
  first.Call(*plugin, 0, 0, 0);
  EXPECT_EQ(seen, &first);
  // The allocation made inside the callback is charged to first although second was active before
  // the call, so the shared callbacks follow the caller.
  EXPECT_EQ(first.HandleAllocations(), 1);
  EXPECT_EQ(second.HandleAllocations(), 0);
  EXPECT_EQ(SimulatedHost::Active(), &second);  // restored after the call
}

TEST(ActiveHost, DestroyedOutOfOrder) {
  // Saved instead of assumed to be null, so the test holds even if another host is alive around
  // it.
  SimulatedHost* const outer = SimulatedHost::Active();
  auto a = std::make_unique<SimulatedHost>();
  auto b = std::make_unique<SimulatedHost>();
  auto c = std::make_unique<SimulatedHost>();
  b.reset();  // from the middle of the chain
  EXPECT_EQ(SimulatedHost::Active(), c.get());
  // With b already gone, c must fall back to a. A link still pointing at b would make a destroyed
  // host the active one.
  c.reset();
  EXPECT_EQ(SimulatedHost::Active(), a.get());
  a.reset();
  EXPECT_EQ(SimulatedHost::Active(), outer);
}

}  // namespace
}  // namespace corvelle::testing
