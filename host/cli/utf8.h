// UTF-8 text: decoding, conversion to UTF-16 for the plug-in, and filesystem paths named in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvelle::cli {

// The path named by UTF-8 text (on Windows it is converted to UTF-16; elsewhere the bytes are the
// name).
std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// The length of the valid UTF-8 sequence at text[at] and its code point in *codePoint, or 0 when
// the bytes there are not one (overlong forms, surrogates and values above U+10FFFF are not).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t* codePoint);

// UTF-8 to UTF-16; each byte that does not start a valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& utf8);

// Lower-case ASCII copy (file extensions are compared without case).
std::string AsciiLower(std::string text);

}  // namespace corvelle::cli
