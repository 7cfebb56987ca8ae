// The host's memory callbacks and basic suite, reached through HostParams.
#include "boundary/host_services.h"

#include "boundary/host_block.h"

namespace corvelle::boundary {

Handle MemoryCallbacks::Allocate(std::size_t byteCount) const {
  return allocate != nullptr ? allocate(byteCount) : nullptr;
}

// Does nothing for a null handle, so the result of a failed Allocate can be passed here unchecked.
void MemoryCallbacks::Dispose(Handle handle) const {
  if (dispose != nullptr && handle != nullptr) dispose(handle);
}

namespace {

const void* CallbackDirectory(const void* hostParams) {
  if (hostParams == nullptr) return nullptr;
  // The field starts at byte 12, which is not a multiple of 8, so the address is copied out
  // bytewise rather than read through a typed pointer.
  return LoadPointerAt<const void>(hostParams, kHostParamsSuites);
}

}  // namespace

const void* MemoryCallbacksTable(const void* hostParams) {
  const void* directory = CallbackDirectory(hostParams);
  if (directory == nullptr) return nullptr;
  return LoadPointerAt<const void>(directory, kDirectoryMemory);
}

MemoryCallbacks ReadMemoryCallbacks(const void* memoryTable) {
  MemoryCallbacks callbacks;
  // Both members are still null from their initialisers here, so Allocate on the result returns
  // null and Dispose does nothing.
  if (memoryTable == nullptr) return callbacks;
  callbacks.allocate = LoadAt<AllocateHandleFn>(memoryTable, kMemoryAllocateHandle);
  callbacks.dispose = LoadAt<DisposeHandleFn>(memoryTable, kMemoryDisposeHandle);
  return callbacks;
}

// Walks from HostParams to the directory (offset 12), the utility table (28) and the getter (56),
// testing each address before reading through it. Nothing is cached, so each call that gets that
// far calls the host's getter again.
AcquireSuiteFn BasicSuiteAcquire(const void* hostParams) {
  const void* directory = CallbackDirectory(hostParams);
  if (directory == nullptr) return nullptr;
  const void* utility = LoadPointerAt<const void>(directory, kDirectoryUtility);
  if (utility == nullptr) return nullptr;
  const auto getBasicSuite = LoadAt<GetBasicSuiteFn>(utility, kUtilityGetBasicSuite);
  if (getBasicSuite == nullptr) return nullptr;
  const void* basicSuite = getBasicSuite();
  if (basicSuite == nullptr) return nullptr;
  // The slot's content is returned untested, so a null first entry also reaches the caller as
  // null.
  return LoadAt<AcquireSuiteFn>(basicSuite, 0);
}

}  // namespace corvelle::boundary
