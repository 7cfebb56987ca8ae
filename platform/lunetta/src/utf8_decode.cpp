// UTF-8 to UTF-16 decoding.
#include "utf8_decode.h"

#include <cstdint>
#include <vector>

namespace Lunetta {

namespace {

// Decodes UTF-8 one code point at a time into a temporary buffer and appends that to the string in
// a single call. DecodeOne reports how many bytes it used, at least one, so the loop in AppendUtf8
// moves forward even through malformed input.
constexpr char16_t kReplacement = 0xFFFD;

// Decodes one code point at text[i]; returns the bytes it used (at least 1) and the code point,
// or kReplacement for a malformed sequence.
std::size_t DecodeOne(const unsigned char* text, std::size_t length, std::size_t i,
                      std::uint32_t* codePoint) {
  const unsigned char lead = text[i];
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  std::size_t extra = 0;
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1Fu;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0Fu;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07u;
    minimum = 0x10000;
  } else {
    *codePoint = kReplacement;
    return 1;
  }
  std::size_t used = 1;
  for (; used <= extra; ++used) {
    // The offending byte is not consumed: C3 41 returns 1, and 41 is then decoded on its own as
    // "A".
    if (i + used >= length || (text[i + used] & 0xC0) != 0x80) {
      *codePoint = kReplacement;
      return used;
    }
    // E2 82 AC builds up 0x2, 0x82 and then 0x20AC.
    value = (value << 6) | (text[i + used] & 0x3Fu);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80.
  const bool valid = value >= minimum && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
  *codePoint = valid ? value : kReplacement;
  return used;
}

}  // namespace

void AppendUtf8(UTF16String& out, const char* text, std::size_t length) {
  if (text == nullptr || length == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::vector<char16_t> units;
  // Enough for any input, as no sequence yields more units than it has bytes.
  units.reserve(length);
  for (std::size_t i = 0; i < length;) {
    std::uint32_t codePoint = 0;
    i += DecodeOne(bytes, length, i, &codePoint);
    if (codePoint >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into the surrogates 0xD83D and 0xDE00.
      codePoint -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(codePoint));
    }
  }
  out.append(units.data(), units.size());
}

}  // namespace Lunetta
