// UTF-8 to UTF-16 decoding shared by the string conversion and the localizer.
#pragma once

#include <cstddef>

#include "lunetta/lunetta.h"

namespace Lunetta {

// Appends `length` bytes of UTF-8 to `out` as UTF-16. A malformed sequence (a stray continuation
// byte, a truncated or overlong sequence, a surrogate or a value above U+10FFFF) becomes one
// U+FFFD per offending byte run, and decoding goes on with the next byte.
void AppendUtf8(UTF16String& out, const char* text, std::size_t length);

}  // namespace Lunetta
