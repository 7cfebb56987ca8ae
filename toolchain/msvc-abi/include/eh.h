// Wine's <eh.h> with its functions given C linkage (the runtime exports terminate and kin under
// their C names) and _get_terminate.
#pragma once
extern "C" {
#include_next <eh.h>
_ACRTIMP terminate_handler __cdecl _get_terminate(void);
}
