// The parts of type_info each module carries: its destructor, its vftable with the deleting
// destructor in its one slot, and the list of the names type_info::name() undecorates
// on demand, freed with the module.
#include <windows.h>

#include <typeinfo>

// The runtime keeps the decorated names in a lock-free list under this head.
struct __type_info_node {
  SLIST_HEADER head;
};

extern "C" {
__type_info_node __type_info_root_node;
_VCRTIMP void __cdecl __std_type_info_destroy_list(__type_info_node* root);
int __cdecl atexit(void(__cdecl* function)(void));
}

type_info::~type_info() noexcept {}

// The deleting destructor: destroys, then frees when bit 0 of flags asks.
extern "C" void* __cdecl __corvelle_type_info_deleting_destructor(type_info* self, unsigned flags) {
  self->type_info::~type_info();
  if ((flags & 1) != 0) ::operator delete(self);
  return self;
}

namespace {
void DestroyTypeNames() { __std_type_info_destroy_list(&__type_info_root_node); }
void RegisterTypeNames() { atexit(DestroyTypeNames); }
}  // namespace

// Registered with the module's exit table from its first C++ initialiser, so the names are
// freed after every later atexit function has run. The entry has external linkage: the compiler
// drops an unreferenced one of internal linkage, and the section, not being a COMDAT, then stays
// with the object, which every module that undecorates a name links (for the root node).
#pragma section(".CRT$XCB", long, read)
extern "C" __declspec(allocate(".CRT$XCB")) void (*const __corvelle_type_info_registration)() =
    RegisterTypeNames;

// The vftable of type_info, which every RTTI type descriptor points to. Microsoft's ABI emits a
// vftable only where a constructor runs, and type_info has none, so the runtime defines it: one
// slot, the deleting destructor, after a null complete-object-locator slot (type_info carries no
// RTTI of its own). The slot's function is listed among this object's address-taken functions
// (.gfids$y, as the compiler lists its own under /guard:cf), so Control Flow Guard lets a
// virtual call reach it.
__asm__(
    ".section .rdata,\"dr\"\n"
    ".p2align 3\n"
    ".quad 0\n"
    ".globl \"??_7type_info@@6B@\"\n"
    "\"??_7type_info@@6B@\":\n"
    ".quad __corvelle_type_info_deleting_destructor\n"
    ".section .gfids$y,\"dr\"\n"
    ".symidx __corvelle_type_info_deleting_destructor\n"
    ".text\n");
