// Kavo::Module: creation with its count cell, lifetime, and the record of loaded resources.
// Finding resources is platform code (module_posix.cpp, module_win32.cpp).
#include <algorithm>
#include <atomic>
#include <new>

#include "kavo/kavo.h"
#include "module_internal.h"

namespace Kavo {

namespace {
std::atomic<std::int64_t> gLiveModules{0};
}  // namespace

void Module::Create(void* instance, ModuleRef* moduleObject) {
  if (moduleObject == nullptr) return;
  *moduleObject = ModuleRef{nullptr, nullptr};
  // This runs while the library is being loaded (DllMain, an ELF constructor): nothing may be
  // thrown out of it. Without memory the module object stays empty, which callers handle as
  // "no resources".
  auto* cell = static_cast<std::int32_t*>(Allocator::Allocate(sizeof(std::int32_t)));
  if (cell == nullptr) return;
  Module* module = nullptr;
  try {
    module = new Module(instance, detail::LibraryPath(instance));
  } catch (...) {
    Allocator::Dispose(cell, sizeof(std::int32_t));
    return;
  }
  *cell = 1;
  moduleObject->countCell = cell;
  moduleObject->object = module;
}

std::int64_t Module::LiveObjects() { return gLiveModules.load(std::memory_order_relaxed); }

Module::Module(void* instance, std::string path) : instance_(instance), path_(std::move(path)) {
  gLiveModules.fetch_add(1, std::memory_order_relaxed);
}

Module::~Module() { gLiveModules.fetch_sub(1, std::memory_order_relaxed); }

void Module::Destroy(std::int32_t flags) {
  // The object was made by Create with `new Module`, never as a base of anything else, so its
  // storage is exactly what operator new gave for a Module.
  this->Module::~Module();
  if ((flags & 1) != 0) ::operator delete(this);
}

void* Module::Instance() const { return instance_; }

const char* Module::FilePath() const { return path_.c_str(); }

std::int32_t Module::LoadedResources() const { return static_cast<std::int32_t>(loaded_.size()); }

void Module::ReleaseResource(const void* data) {
  // Data this module did not hand out (or already took back) is ignored.
  const auto found = std::find(loaded_.begin(), loaded_.end(), data);
  if (found != loaded_.end()) loaded_.erase(found);
}

}  // namespace Kavo
