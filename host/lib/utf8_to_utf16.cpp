// UTF-8 to UTF-16 conversion (RFC 3629 well-formedness: shortest form only, no surrogates).
#include "utf8_to_utf16.h"

#include <cstddef>
#include <cstdint>

namespace corvelle::host::detail {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The length of the well-formed sequence at text[at] and its code point, or 0 when there is none.
std::size_t DecodeAt(std::string_view text, std::size_t at, std::uint32_t* codePoint) {
  // Plain char may be signed; without the cast a byte such as 0xE2 could be negative and pass as
  // ASCII below.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  // The caller guarantees at < text.size(), so this subtraction cannot wrap.
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no byte yields more than one unit; four bytes give at most two when
  // valid.
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::uint32_t codePoint = 0;
    const std::size_t length = DecodeAt(utf8, at, &codePoint);
    if (length == 0) {
      out.push_back(kReplacement);
      // Skips one byte only, so a valid sequence right after a bad byte is still found.
      ++at;
      continue;
    }
    at += length;
    if (codePoint < 0x10000) {
      out.push_back(static_cast<char16_t>(codePoint));
    } else {
      // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
      codePoint -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
  }
  return out;
}

}  // namespace corvelle::host::detail
