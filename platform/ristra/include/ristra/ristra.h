// Ristra stand-in: rectangle mapping between coordinate spaces.
#pragma once

#include "pictura/pictura.h"

#if defined(_WIN32)
#if defined(RISTRA_BUILD)
#define RISTRA_API __declspec(dllexport)
#else
#define RISTRA_API __declspec(dllimport)
#endif
#else
#define RISTRA_API __attribute__((visibility("default")))
#endif

extern "C" {
// Maps `rect` in place from the space of `from` to the space of `to`, scaling each axis by the
// ratio of the sizes (an empty `from` axis only translates).
RISTRA_API void MapRect(VexlRect* rect, const VexlRect* from, const VexlRect* to);
}
