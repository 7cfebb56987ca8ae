// <new.h>: the allocation declarations and the new handler's C form.
#pragma once
#include <vcruntime_new.h>
typedef int(__cdecl* _PNH)(size_t);
extern "C" _PNH __cdecl _set_new_handler(_PNH handler);
extern "C" int __cdecl _set_new_mode(int mode);
