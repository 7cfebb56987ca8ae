// <synchapi.h> as the SDK's reads: usable on its own (Wine's needs <windows.h>'s types first).
#pragma once
#include_next <synchapi.h>
#include <windows.h>
