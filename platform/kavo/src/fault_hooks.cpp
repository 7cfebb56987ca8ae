// Fault injection and counters of the file object, used by the simulated host.
#include "fault_hooks.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "kavo/kavo.h"

namespace Kavo {

namespace {

std::atomic<std::int64_t> gReadCountdown{0};
std::atomic<std::int64_t> gCutCountdown{0};
std::atomic<testing::ShortReads> gShortReads{testing::ShortReads::kFail};
std::atomic<std::int64_t> gSeekCountdown{0};
std::atomic<std::int64_t> gReadCalls{0};
std::atomic<std::int64_t> gSeekCalls{0};
std::atomic<std::int64_t> gOpenFiles{0};
std::atomic<std::int64_t> gCreateCalls{0};
// Every file open records its call, from whichever thread opens the file.
std::mutex gLastCreateMutex;
testing::CreateCall gLastCreate{0, 0, 0, 0, false};

// Counts the countdown towards 0; true for the call that reaches it. Afterwards the countdown
// stays at 0, so each armed failure happens once.
bool Tick(std::atomic<std::int64_t>& countdown) {
  std::int64_t left = countdown.load(std::memory_order_relaxed);
  while (left > 0) {
    if (countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
      return left == 1;
    }
  }
  return false;
}

}  // namespace

namespace detail {

ReadPlan CountRead(std::uint32_t byteCount) {
  gReadCalls.fetch_add(1, std::memory_order_relaxed);
  const bool fail = Tick(gReadCountdown);
  const bool cut = Tick(gCutCountdown);
  return {fail, cut ? byteCount / 2 : byteCount};
}

std::int32_t ShortReadResult() {
  return gShortReads.load(std::memory_order_relaxed) == testing::ShortReads::kSucceed
             ? File::kOk
             : File::kFailed;
}

bool CountSeekAndCheckFailure() {
  gSeekCalls.fetch_add(1, std::memory_order_relaxed);
  return Tick(gSeekCountdown);
}

void RecordCreate(std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                  std::uint32_t attributes, bool flag) {
  gCreateCalls.fetch_add(1, std::memory_order_relaxed);
  const std::lock_guard lock(gLastCreateMutex);
  gLastCreate = testing::CreateCall{access, share, disposition, attributes, flag};
}

void CountFileOpened() { gOpenFiles.fetch_add(1, std::memory_order_relaxed); }
void CountFileClosed() { gOpenFiles.fetch_sub(1, std::memory_order_relaxed); }

}  // namespace detail

namespace testing {

void SetShortReads(ShortReads convention) { gShortReads.store(convention); }
ShortReads GetShortReads() { return gShortReads.load(); }
void FailNthRead(std::int64_t n) { gReadCountdown.store(n > 0 ? n : 0); }
void CutNthRead(std::int64_t n) { gCutCountdown.store(n > 0 ? n : 0); }
void FailNthSeek(std::int64_t n) { gSeekCountdown.store(n > 0 ? n : 0); }
std::int64_t ReadCalls() { return gReadCalls.load(); }
std::int64_t SeekCalls() { return gSeekCalls.load(); }
std::int64_t OpenFiles() { return gOpenFiles.load(); }
CreateCall LastCreate() {
  const std::lock_guard lock(gLastCreateMutex);
  return gLastCreate;
}
std::int64_t CreateCalls() { return gCreateCalls.load(); }

}  // namespace testing
}  // namespace Kavo
