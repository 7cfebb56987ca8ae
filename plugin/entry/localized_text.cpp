// Localised texts as 8-bit strings, and bounded copies into host text fields.
#include "entry/localized_text.h"

#include <cstring>

#include "kavo/kavo.h"
#include "lunetta/lunetta.h"

namespace corvelle::entry {

std::string LocalizedText(const char* key) {
  Lunetta::UTF16String text;
  if (Lunetta::config::Localizer* localizer = Lunetta::config::Localizer::Get()) {
    localizer->Localize(text, key);
  }
  return Kavo::MakeStdString(text);
}

std::size_t Utf8PrefixLength(const std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  std::size_t length = maxBytes;
  // Step back over continuation bytes (10xxxxxx) so the cut falls before a lead byte.
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

std::size_t CopyTextToField(std::uint8_t* field, std::size_t fieldSize, const std::string& text) {
  const std::size_t length = Utf8PrefixLength(text, fieldSize - 1);
  std::memcpy(field, text.data(), length);
  field[length] = 0;
  return length;
}

}  // namespace corvelle::entry
