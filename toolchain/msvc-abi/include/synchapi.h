// <synchapi.h> as the SDK's reads: usable on its own (Wine's needs <windows.h>'s types first).
#pragma once
#include <windows.h>

// Then Wine's own, which <windows.h> reached through this wrapper and so did not read.
#include_next <synchapi.h>
