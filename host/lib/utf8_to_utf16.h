// UTF-8 text to UTF-16, for the paths the host writes into open records.
#pragma once

#include <string>
#include <string_view>

namespace corvelle::host::detail {

// Each byte that does not start a valid UTF-8 sequence (stray continuation bytes, overlong forms,
// surrogates, values above U+10FFFF, cut sequences) becomes U+FFFD; code points above U+FFFF
// become surrogate pairs.
std::u16string Utf8ToUtf16(std::string_view utf8);

}  // namespace corvelle::host::detail
