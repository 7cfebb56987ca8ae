// The host's two frame suites, acquired on the first import and kept for the life of the process.
#pragma once

#include <cstdint>

namespace corvelle::frame {

// Frame creator suite ("Quorvane Vexl Creator 2 Suite", version 3), first function: creates a
// frame and stores it in *slot; 0 means success.
using CreateFrameFn = std::int32_t (*)(void** slot, std::int32_t kind, std::uint32_t pixelFormat,
                                       std::int32_t width, std::int32_t height, bool flag,
                                       std::int32_t a, std::int32_t b, std::int32_t c);
// Frame cache suite ("Quorvane Vexl Cache Suite", version 6), first function: hands a finished
// frame to the host's cache.
using CacheFrameFn = std::int32_t (*)(std::uint32_t hostIdentifier, std::int32_t a, void* frame,
                                      std::int32_t b, std::int64_t c, std::int32_t d);

struct FrameSuites {
  const void* creator = nullptr;  // null: no creator suite
  const void* cache = nullptr;    // null: no cache suite (the cache call is skipped)

  // The suites' first functions (null when the suite or its function is missing).
  [[nodiscard]] CreateFrameFn CreateFrame() const;
  [[nodiscard]] CacheFrameFn CacheFrame() const;
};

// The cached suites. While the creator suite is not yet known, asks the host's basic suite for
// the creator suite and then the cache suite (their results are not examined: a suite that did
// not arrive stays null). Once acquired the pointers are kept for the life of the process.
FrameSuites AcquireFrameSuites(const void* hostParams);

}  // namespace corvelle::frame
