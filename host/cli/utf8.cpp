// UTF-8 text: decoding, UTF-16 conversion and filesystem paths.
#include "cli/utf8.h"

namespace corvelle::cli {

std::filesystem::path PathFromUtf8(const std::string& utf8) {
#if defined(_WIN32)
  // The char8_t string tells the library that the bytes are UTF-8; a plain char string would be
  // read in the system's code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

std::string PathToUtf8(const std::filesystem::path& path) {
#if defined(_WIN32)
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

// at must be below text.size(), because the lead byte is read unchecked. When the result is 0,
// *codePoint is left as it was.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t* codePoint) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  // C0 and C1 could only start overlong forms of ASCII, and leads above F4 only values past
  // U+10FFFF, so they are refused at once.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3Fu);
  }
  // Catches what the lead byte cannot show: E0 80 80 decodes to 0, below the minimum of 0x800 for
  // three bytes.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  // No sequence needs more UTF-16 units than it has bytes, so this is enough for the whole result.
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    std::uint32_t value = 0;
    const std::size_t length = DecodeUtf8(utf8, at, &value);
    if (length == 0) {
      out += u'\uFFFD';
      ++at;
      continue;
    }
    if (value >= 0x10000) {
      // Split into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
      value -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (value >> 10));
      out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      out += static_cast<char16_t>(value);
    }
    at += length;
  }
  return out;
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    // Bytes of multi-byte UTF-8 characters lie outside A to Z and pass unchanged, whatever the
    // locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace corvelle::cli
