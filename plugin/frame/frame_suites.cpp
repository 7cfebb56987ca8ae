// The two frame suites: acquired once by name and version, kept in process-wide atomics.
#include "frame/frame_suites.h"

#include <atomic>

#include "boundary/host_block.h"
#include "boundary/host_services.h"

namespace corvelle::frame {

namespace {

constexpr const char* kCreatorSuiteName = "Quorvane Vexl Creator 2 Suite";
constexpr std::int32_t kCreatorSuiteVersion = 3;
constexpr const char* kCacheSuiteName = "Quorvane Vexl Cache Suite";
constexpr std::int32_t kCacheSuiteVersion = 6;

// Written on the first import that finds the creator suite missing; read by every import. The
// host calls the plug-in from one thread, but atomics keep a second caller free of data races
// (at worst both acquire and both store the same host pointers).
std::atomic<const void*> gCreatorSuite{nullptr};
std::atomic<const void*> gCacheSuite{nullptr};

const void* Acquire(boundary::AcquireSuiteFn acquire, const char* name, std::int32_t version) {
  const void* suite = nullptr;
  // The result code is not examined: a failed acquisition leaves `suite` null.
  (void)acquire(name, version, &suite);
  return suite;
}

}  // namespace

CreateFrameFn FrameSuites::CreateFrame() const {
  return creator != nullptr ? boundary::LoadAt<CreateFrameFn>(creator, 0) : nullptr;
}

CacheFrameFn FrameSuites::CacheFrame() const {
  return cache != nullptr ? boundary::LoadAt<CacheFrameFn>(cache, 0) : nullptr;
}

FrameSuites AcquireFrameSuites(const void* hostParams) {
  if (gCreatorSuite.load(std::memory_order_acquire) == nullptr) {
    if (const boundary::AcquireSuiteFn acquire = boundary::BasicSuiteAcquire(hostParams)) {
      const void* creator = Acquire(acquire, kCreatorSuiteName, kCreatorSuiteVersion);
      const void* cache = Acquire(acquire, kCacheSuiteName, kCacheSuiteVersion);
      gCacheSuite.store(cache, std::memory_order_release);
      gCreatorSuite.store(creator, std::memory_order_release);
    }
  }
  FrameSuites suites;
  suites.creator = gCreatorSuite.load(std::memory_order_acquire);
  suites.cache = gCacheSuite.load(std::memory_order_acquire);
  return suites;
}

}  // namespace corvelle::frame
