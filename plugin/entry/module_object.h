// The process-wide module object: a shared-ownership pointer to the host's Kavo::Module.
#pragma once

#include "kavo/kavo.h"

namespace corvelle::entry {

// Set at process attach, emptied by the shutdown selector.
Kavo::ModuleRef& ModuleObject();

// Assigns `value` to `target` with shared-ownership semantics: the new value's count (when it has
// a cell) is incremented atomically first, then the old value is released: its count is
// decremented atomically and, when it reaches zero, the object is destroyed (operation 0 with
// flags 1) and the count cell is returned to Kavo::Allocator.
void AssignModuleRef(Kavo::ModuleRef& target, const Kavo::ModuleRef& value);

// A counted copy of the module object for the duration of a call; empty after shutdown.
class ModuleReference {
 public:
  ModuleReference() { AssignModuleRef(ref_, ModuleObject()); }
  ~ModuleReference() { AssignModuleRef(ref_, Kavo::ModuleRef{nullptr, nullptr}); }
  ModuleReference(const ModuleReference&) = delete;
  ModuleReference& operator=(const ModuleReference&) = delete;
  Kavo::Module* get() const { return ref_.object; }

 private:
  Kavo::ModuleRef ref_{nullptr, nullptr};
};

}  // namespace corvelle::entry
