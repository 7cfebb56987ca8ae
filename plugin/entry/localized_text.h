// Localised texts as 8-bit strings, and copies into the host's fixed-size text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvelle::entry {

// Looks `key` ("$$$/path=default") up in the host's localizer and turns the UTF-16 result into
// an 8-bit (UTF-8) string.
std::string LocalizedText(const char* key);

// The longest prefix of `text` of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence.
std::size_t Utf8PrefixLength(const std::string& text, std::size_t maxBytes);

// Copies `text` into a field of `fieldSize` bytes (at least 1): at most fieldSize - 1 bytes, never
// cutting a UTF-8 sequence, then a terminating 0. Returns the bytes copied before the 0.
std::size_t CopyTextToField(std::uint8_t* field, std::size_t fieldSize, const std::string& text);

}  // namespace corvelle::entry
