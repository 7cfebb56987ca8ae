// The process-wide module object and its shared-ownership assignment.
#include "entry/module_object.h"

#include <atomic>
#include <cstdint>

namespace corvelle::entry {

namespace {
Kavo::ModuleRef gModuleObject{nullptr, nullptr};
}  // namespace

Kavo::ModuleRef& ModuleObject() { return gModuleObject; }

void AssignModuleRef(Kavo::ModuleRef& target, const Kavo::ModuleRef& value) {
  // Counting the new reference before dropping the old keeps self-assignment from destroying the
  // object: a count of 1 goes to 2, then back to 1.
  if (value.countCell != nullptr) std::atomic_ref<std::int32_t>(*value.countCell).fetch_add(1);
  const Kavo::ModuleRef old = target;
  target = value;
  if (old.countCell == nullptr) return;
  // fetch_sub returns the count before the decrement, so 1 means the last reference has gone.
  if (std::atomic_ref<std::int32_t>(*old.countCell).fetch_sub(1) != 1) return;
  if (old.object != nullptr) old.object->Destroy(1);
  Kavo::Allocator::Dispose(old.countCell, sizeof(std::int32_t));
}

}  // namespace corvelle::entry
