// Wine's <corecrt.h> with the Universal CRT's multibyte conversion state, an 8-byte _Mbstatet.
#pragma once
#include_next <corecrt.h>

#ifdef __cplusplus
extern "C" {
#endif
typedef struct _Mbstatet {
  unsigned long _Wchar;
  unsigned short _Byte, _State;
} _Mbstatet;
typedef _Mbstatet mbstate_t;
#ifdef __cplusplus
}
#endif
