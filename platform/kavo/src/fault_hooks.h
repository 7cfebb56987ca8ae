// Call counters and injected failures of the file object, shared by both file implementations.
#pragma once

#include <cstdint>

namespace Kavo::detail {

// Remembers the values of a File::Create call for Kavo::testing::LastCreate.
void RecordCreate(std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                  std::uint32_t attributes, bool flag);

// What one Read call may do, decided when it is counted: fail outright (an injected error), or
// deliver at most `limit` bytes (fewer than asked when it is the read chosen to be cut short).
struct ReadPlan {
  bool fail;
  std::uint32_t limit;
};
ReadPlan CountRead(std::uint32_t byteCount);
// The result of a read that the end of the file (or an injected cut) left short.
std::int32_t ShortReadResult();
// Counts one SetFilePointer call; true when this call is the one chosen to fail.
bool CountSeekAndCheckFailure();
void CountFileOpened();
void CountFileClosed();

}  // namespace Kavo::detail
