// Call counters and injected failures of the file object, shared by both file implementations.
#pragma once

#include <cstdint>

namespace Kavo::detail {

// Remembers the values of a File::Create call for Kavo::testing::LastCreate.
void RecordCreate(std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                  std::uint32_t attributes, bool flag);

// Counts one Read (or SetFilePointer) call; true when this call is the one chosen to fail.
bool CountReadAndCheckFailure();
bool CountSeekAndCheckFailure();
void CountFileOpened();
void CountFileClosed();

}  // namespace Kavo::detail
