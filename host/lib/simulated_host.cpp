// The simulated host's own state: HostParams and the callback directory, memory handles with
// their accounting, the suites it hands out, frame creation with fault injection, the cache.
#include "corvelle_host/simulated_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "block_bytes.h"
#include "host_tables.h"

namespace corvelle::host {

namespace {

// The host the process-wide callbacks route to, one per thread: a host and the plug-in calls it
// makes stay on the thread that runs them, so hosts on several threads drive one plug-in side
// by side, each receiving its own calls.
thread_local SimulatedHost* gActive = nullptr;

// Copies the pointer's own bytes, so one helper serves both the VexlFrame** and the void** slots
// without writing through a pointer of the wrong type.
void StoreFrame(void* slot, VexlFrame* frame) { std::memcpy(slot, &frame, sizeof frame); }

// Disposes of each distinct frame of `frames` once.
void DisposeEach(std::vector<VexlFrame*> frames) {
  // unique drops only neighbouring duplicates, so equal pointers have to be sorted together first.
  // Without this, a frame cached under two identifiers would be disposed twice.
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  for (VexlFrame* frame : frames) {
    if (frame != nullptr) vexlDispose(frame);
  }
}

}  // namespace

// A handle is the address of `block`: the plug-in reads the block's address through it.
struct SimulatedHost::HandleInfo {
  void* block;
  std::size_t size;
};

SimulatedHost::SimulatedHost()
    : hostParams_(layout::kHostParamsSize, layout::kHostBlockFill),
      directory_(layout::kDirectorySize, layout::kHostBlockFill) {
  detail::StoreAddress(hostParams_.data(), layout::kHostParamsSuites, directory_.data());
  detail::StoreAddress(directory_.data(), layout::kDirectoryMemory, detail::MemoryCallbacksTable());
  detail::StoreAddress(directory_.data(), layout::kDirectoryUtility,
                       detail::UtilityCallbacksTable());
  previous_ = gActive;
  gActive = this;
}

SimulatedHost::~SimulatedHost() {
  ClearCache();
  for (HandleInfo* info : handles_) {
    std::free(info->block);
    delete info;
  }
  handles_.clear();
  // Leave the chain of live hosts: the active one hands over to the one before it; one further
  // down is unlinked.
  if (gActive == this) {
    gActive = previous_;
  } else {
    for (SimulatedHost* host = gActive; host != nullptr; host = host->previous_) {
      if (host->previous_ == this) {
        host->previous_ = previous_;
        break;
      }
    }
  }
}

SimulatedHost* SimulatedHost::Active() { return gActive; }

std::int32_t SimulatedHost::Call(const PluginLibrary& plugin, std::uint32_t selector,
                                 std::int64_t param1, std::int64_t param2) {
  SimulatedHost* const outer = std::exchange(gActive, this);
  const Kavo::testing::ShortReads outerShortReads = Kavo::testing::GetShortReads();
  Kavo::testing::SetShortReads(shortReads_);
  const std::int32_t result = plugin.entry()(selector, hostParams_.data(), param1, param2);
  Kavo::testing::SetShortReads(outerShortReads);
  gActive = outer;
  return result;
}

const void* SimulatedHost::memoryCallbacks() const { return detail::MemoryCallbacksTable(); }

// Memory handles.

Handle SimulatedHost::AllocateHandle(std::size_t byteCount) { return OnAllocate(byteCount); }

void SimulatedHost::DisposeHandle(Handle handle) { OnDispose(handle); }

Handle SimulatedHost::OnAllocate(std::size_t byteCount) {
  // Counted before any check, so injected failures, oversized requests and failed mallocs also
  // advance the number that FailNthAllocation counts from.
  ++handleAllocations_;
  if (failAllocationAt_ != 0 && handleAllocations_ == failAllocationAt_) {
    // Disarms the fault, so it hits one allocation only.
    failAllocationAt_ = 0;
    return nullptr;
  }
  if (byteCount > kMaxHandleBytes) return nullptr;
  // A block of 0 bytes still gets its own address, so that the handle is distinct.
  void* block = std::malloc(byteCount != 0 ? byteCount : 1);
  if (block == nullptr) return nullptr;
  // Fills just the requested bytes; the spare byte behind a 0-byte handle stays unset.
  std::memset(block, kNewBlockFill, byteCount);
  // Each record is its own heap object because the handle is the address of its block member.
  // Records stored by value in the list would move as it grew and leave handles dangling.
  auto* info = new HandleInfo{block, byteCount};
  handles_.push_back(info);
  return &info->block;
}

void SimulatedHost::OnDispose(Handle handle) {
  // Only addresses are compared: a garbage handle is never read through.
  const auto at = std::find_if(handles_.begin(), handles_.end(),
                               [&](const HandleInfo* info) { return &info->block == handle; });
  // A null or unknown handle ends up here: it is counted and nothing is freed.
  if (at == handles_.end()) {
    ++badDisposals_;
    return;
  }
  // The pointer is copied out first because erase invalidates the iterator.
  HandleInfo* info = *at;
  handles_.erase(at);
  std::free(info->block);
  delete info;
}

SimulatedHost::HandleInfo* SimulatedHost::Find(Handle handle) const {
  for (HandleInfo* info : handles_) {
    if (&info->block == handle) return info;
  }
  return nullptr;
}

std::int64_t SimulatedHost::LiveHandles() const {
  return static_cast<std::int64_t>(handles_.size());
}

std::int64_t SimulatedHost::HandleAllocations() const { return handleAllocations_; }

std::size_t SimulatedHost::HandleSize(Handle handle) const {
  const HandleInfo* info = Find(handle);
  // A result of 0 is ambiguous: the handle is either unknown or a live one of 0 bytes.
  return info != nullptr ? info->size : 0;
}

// Fault injection.

void SimulatedHost::FailNthAllocation(std::int64_t n) {
  // Turns the relative n into an absolute count: after 5 allocations, n = 2 stores 7, so the sixth
  // goes ahead and the seventh fails. Zero or a negative n disarms, and a new call replaces the
  // earlier setting.
  failAllocationAt_ = n > 0 ? handleAllocations_ + n : 0;
}

void SimulatedHost::SetOfferBasicSuite(bool offer) { offerBasicSuite_ = offer; }

void SimulatedHost::FailNthFrameCreation(std::int64_t n, std::int32_t result, bool nullFrame) {
  // Uses the same relative count as FailNthAllocation. With nullFrame set, result is ignored: the
  // creation reports 0 but hands over a null frame.
  failFrameAt_ = n > 0 ? frameCreations_ + n : 0;
  failFrameResult_ = result;
  failFrameNull_ = nullFrame;
}

std::int64_t SimulatedHost::FrameCreations() const { return frameCreations_; }

std::int64_t SimulatedHost::SuiteAcquisitions() const { return suiteAcquisitions_; }

// Suites.

std::int32_t SimulatedHost::OnAcquireSuite(const char* name, std::int32_t version,
                                           const void** suite) {
  if (name == nullptr || suite == nullptr) return 1;
  const std::uint8_t* found = nullptr;
  // Name and version must both match exactly; a known suite at another version is refused like an
  // unknown one.
  if (std::strcmp(name, layout::kCreatorSuiteName) == 0 &&
      version == layout::kCreatorSuiteVersion) {
    found = detail::CreatorSuite();
  } else if (std::strcmp(name, layout::kCacheSuiteName) == 0 &&
             version == layout::kCacheSuiteVersion) {
    found = detail::CacheSuite();
  }
  if (found == nullptr) return 1;  // *suite stays as it was
  // Only successful acquisitions are counted.
  ++suiteAcquisitions_;
  *suite = found;
  return 0;
}

// Frames.

SimulatedHost::Creation SimulatedHost::Create(std::int32_t width, std::int32_t height,
                                              std::uint32_t pixelFormat) {
  ++frameCreations_;
  if (failFrameAt_ != 0 && frameCreations_ == failFrameAt_) {
    failFrameAt_ = 0;
    // Reports success and has the caller overwrite its slot with null, whereas the next return
    // reports an error and leaves the slot untouched.
    if (failFrameNull_) return {0, true, nullptr};
    return {failFrameResult_, false, nullptr};
  }
  const std::int32_t pixelBytes = vexlBytesPerPixel(pixelFormat);
  // The sign test must come before the casts below, which would turn -1 into 4294967295.
  if (width < 0 || height < 0 || pixelBytes == 0) return {-1, false, nullptr};
  // The first factor is 64-bit so that the product is too: 65536 x 65536 at 4 bytes a pixel is
  // 17179869184, which 32-bit arithmetic would wrap to 0 and let past the limit.
  const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(width)} *
                              static_cast<std::uint32_t>(height) *
                              static_cast<std::uint32_t>(pixelBytes);
  if (bytes > maxFrameBytes_) return {-1, false, nullptr};
  VexlFrame* frame = vexlCreateFrame(width, height, pixelFormat);
  if (frame == nullptr) return {-1, false, nullptr};
  return {0, true, frame};
}

std::int32_t SimulatedHost::OnCreateFrame(VexlFrame** slot, std::int32_t width, std::int32_t height,
                                          std::uint32_t pixelFormat) {
  if (slot == nullptr) {
    // Create does the counting but is not reached without a slot, so the attempt is counted here.
    ++frameCreations_;
    return -1;
  }
  const Creation creation = Create(width, height, pixelFormat);
  // On an error the slot keeps whatever it held before.
  if (creation.store) StoreFrame(slot, creation.frame);
  return creation.result;
}

std::int32_t SimulatedHost::OnCreateFrameCall(void** slot, std::int32_t kind,
                                              std::uint32_t pixelFormat, std::int32_t width,
                                              std::int32_t height, bool flag, std::int32_t a,
                                              std::int32_t b, std::int32_t c) {
  // Behaves like OnCreateFrame but also records the arguments and outcome in creationCalls_,
  // failed attempts included.
  FrameCreationCall call;
  call.kind = kind;
  call.pixelFormat = pixelFormat;
  call.width = width;
  call.height = height;
  call.flag = flag;
  call.a = a;
  call.b = b;
  call.c = c;
  if (slot == nullptr) {
    ++frameCreations_;
    call.result = -1;
  } else {
    const Creation creation = Create(width, height, pixelFormat);
    if (creation.store) StoreFrame(slot, creation.frame);
    call.result = creation.result;
    call.frame = creation.store ? creation.frame : nullptr;
  }
  creationCalls_.push_back(call);
  return call.result;
}

std::int64_t SimulatedHost::LiveFrames() const { return vexlLiveFrames(); }

// The cache.

void SimulatedHost::OnCacheFrame(std::uint32_t hostIdentifier, VexlFrame* frame) {
  // This overload drops the result, so a null frame is ignored without notice.
  static_cast<void>(OnCacheFrame(CachedFrame{hostIdentifier, frame}));
}

std::int32_t SimulatedHost::OnCacheFrame(const CachedFrame& entry) {
  if (entry.frame == nullptr) return -1;
  // Duplicates are kept: one frame may have several entries, and ClearCache sorts that out.
  cache_.push_back(entry);
  // A frame the host was keeping as an uncached output frame is now the cache's.
  uncachedFrames_.erase(std::remove(uncachedFrames_.begin(), uncachedFrames_.end(), entry.frame),
                        uncachedFrames_.end());
  return 0;
}

void SimulatedHost::KeepOutputFrame(VexlFrame* frame) {
  if (frame == nullptr) return;
  // A frame belongs either to the cache or to the uncached list. OnCacheFrame keeps that rule from
  // the other side by removing the frame from this list.
  const bool cached = std::any_of(cache_.begin(), cache_.end(),
                                  [&](const CachedFrame& entry) { return entry.frame == frame; });
  const bool kept =
      std::find(uncachedFrames_.begin(), uncachedFrames_.end(), frame) != uncachedFrames_.end();
  if (!cached && !kept) uncachedFrames_.push_back(frame);
}

void SimulatedHost::ClearCache() {
  // Both lists are merged before disposal so that duplicates are caught across them. They are
  // emptied as well, so a second call, such as the destructor's, finds nothing to dispose again.
  std::vector<VexlFrame*> frames = uncachedFrames_;
  for (const CachedFrame& entry : cache_) frames.push_back(entry.frame);
  cache_.clear();
  uncachedFrames_.clear();
  DisposeEach(std::move(frames));
}

}  // namespace corvelle::host
