// The process-wide callback tables and suites, and the functions in them that route each call
// from the plug-in to the active simulated host.
#include "host_tables.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "block_bytes.h"
#include "corvelle_host/host_layout.h"
#include "corvelle_host/simulated_host.h"

namespace corvelle::host::detail {

namespace {

// Nothing may unwind into the plug-in: every function here catches what the host throws and
// answers as the host does for a failure.

void** AllocateHandle(std::size_t byteCount) {
  // The plug-in sees one null handle for three cases: no host is alive, the host refuses the
  // request, or the host throws.
  try {
    SimulatedHost* host = SimulatedHost::Active();
    return host != nullptr ? host->OnAllocate(byteCount) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void DisposeHandle(void** handle) {
  try {
    // DisposeHandleFn returns nothing, so a call with no active host is dropped and a failure has
    // no way back to the plug-in.
    if (SimulatedHost* host = SimulatedHost::Active()) host->OnDispose(handle);
  } catch (...) {
  }
}

const void* GetBasicSuite() {
  SimulatedHost* host = SimulatedHost::Active();
  // A host told not to offer the suite answers null, exactly as when no host is alive.
  // BasicSuite() itself has no such state: it is the same address for every host.
  return host != nullptr && host->offersBasicSuite() ? BasicSuite() : nullptr;
}

std::int32_t AcquireSuite(const char* name, std::int32_t version, const void** suite) {
  try {
    SimulatedHost* host = SimulatedHost::Active();
    // Without a host the answer is 1 and *suite is not touched, which keeps the rule stated for
    // AcquireSuiteFn.
    return host != nullptr ? host->OnAcquireSuite(name, version, suite) : 1;
  } catch (...) {
    return 1;
  }
}

std::int32_t CreateFrame(void** slot, std::int32_t kind, std::uint32_t pixelFormat,
                         std::int32_t width, std::int32_t height, bool flag, std::int32_t a,
                         std::int32_t b, std::int32_t c) {
  try {
    SimulatedHost* host = SimulatedHost::Active();
    if (host == nullptr) return -1;
    // All nine arguments go on unchanged, because the host records the call as the plug-in made it
    // before it creates a frame.
    return host->OnCreateFrameCall(slot, kind, pixelFormat, width, height, flag, a, b, c);
  } catch (...) {
    return -1;
  }
}

std::int32_t CacheFrame(std::uint32_t hostIdentifier, std::int32_t a, void* frame, std::int32_t b,
                        std::int64_t c, std::int32_t d) {
  try {
    SimulatedHost* host = SimulatedHost::Active();
    if (host == nullptr) return -1;
    // CachedFrame declares the frame second while the suite call passes it third, so the braces
    // reorder the arguments. Adding or moving a field there means changing this line too.
    return host->OnCacheFrame(
        CachedFrame{hostIdentifier, static_cast<VexlFrame*>(frame), a, b, c, d});
  } catch (...) {
    return -1;
  }
}

// The function types the plug-in calls through; a mismatch here is a compile error.
constexpr layout::AllocateHandleFn kAllocate = &AllocateHandle;
constexpr layout::DisposeHandleFn kDispose = &DisposeHandle;
constexpr layout::GetBasicSuiteFn kGetBasicSuite = &GetBasicSuite;
constexpr layout::AcquireSuiteFn kAcquire = &AcquireSuite;
constexpr layout::CreateFrameFn kCreate = &CreateFrame;
constexpr layout::CacheFrameFn kCache = &CacheFrame;

// Each size is a multiple of 16, so the blocks sit back to back: offsets 0, 96, 192, 256 and 320,
// 384 bytes in all.
struct Tables {
  alignas(16) std::array<std::uint8_t, layout::kMemorySize> memory;
  alignas(16) std::array<std::uint8_t, layout::kUtilitySize> utility;
  alignas(16) std::array<std::uint8_t, layout::kSuiteSize> basic;
  alignas(16) std::array<std::uint8_t, layout::kSuiteSize> creator;
  alignas(16) std::array<std::uint8_t, layout::kSuiteSize> cache;
};

Tables MakeTables() {
  Tables tables;
  // The arrays start uninitialised. The fill has to come before the stores below, or it would wipe
  // the function addresses.
  for (auto* block : {tables.memory.data(), tables.utility.data()}) {
    std::fill_n(block, layout::kMemorySize, layout::kHostBlockFill);
  }
  for (auto* block : {tables.basic.data(), tables.creator.data(), tables.cache.data()}) {
    std::fill_n(block, layout::kSuiteSize, layout::kHostBlockFill);
  }
  // Allocate takes bytes 32 to 39 and dispose bytes 56 to 63; the rest of the block keeps the
  // fill.
  StoreAt(tables.memory.data(), layout::kMemoryAllocate, kAllocate);
  StoreAt(tables.memory.data(), layout::kMemoryDispose, kDispose);
  StoreAt(tables.utility.data(), layout::kUtilityGetBasicSuite, kGetBasicSuite);
  StoreAt(tables.basic.data(), 0, kAcquire);
  StoreAt(tables.creator.data(), 0, kCreate);
  StoreAt(tables.cache.data(), 0, kCache);
  return tables;
}

const Tables& TheTables() {
  // A function-local static is built once, on first use, even with several threads. Its address
  // then stays the same until the process ends, which plug-ins that keep suite pointers depend on.
  static const Tables tables = MakeTables();
  return tables;
}

// MakeTables fills both callback tables with kMemorySize bytes, so a different utility size would
// leave bytes unfilled or overrun the block.
static_assert(layout::kMemorySize == layout::kUtilitySize);
static_assert(sizeof(void (*)()) == 8, "host tables hold 8-byte function addresses");

}  // namespace

const std::uint8_t* MemoryCallbacksTable() { return TheTables().memory.data(); }
const std::uint8_t* UtilityCallbacksTable() { return TheTables().utility.data(); }
const std::uint8_t* BasicSuite() { return TheTables().basic.data(); }
const std::uint8_t* CreatorSuite() { return TheTables().creator.data(); }
const std::uint8_t* CacheSuite() { return TheTables().cache.data(); }

}  // namespace corvelle::host::detail
