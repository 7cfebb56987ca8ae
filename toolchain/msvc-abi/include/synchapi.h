// <synchapi.h> as the SDK's reads: usable on its own (Wine's needs <windows.h>'s types first).
#pragma once
#include <windows.h>
#include_next <synchapi.h>
