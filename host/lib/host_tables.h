// The process-wide callback tables and suites that every simulated host hands to plug-ins.
//
// A plug-in keeps suite pointers (and may keep table pointers) for the life of its process, so
// these blocks live in static storage and are never rewritten; their functions route each call
// to SimulatedHost::Active().
#pragma once

#include <cstdint>

namespace corvelle::host::detail {

const std::uint8_t* MemoryCallbacksTable();   // layout::kMemorySize bytes
const std::uint8_t* UtilityCallbacksTable();  // layout::kUtilitySize bytes
const std::uint8_t* BasicSuite();             // layout::kSuiteSize bytes each
const std::uint8_t* CreatorSuite();
const std::uint8_t* CacheSuite();

}  // namespace corvelle::host::detail
