// One-line JSON objects with proper string escaping.
#include "cli/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "cli/utf8.h"

namespace corvelle::cli {

// Builds one JSON object as text, appended piece by piece to a single string. Each Add call first
// has AddKey write the separator and the escaped key and then appends its value, so members stand
// in call order and a repeated key is written twice. Keys and string values go through JsonString,
// which walks the bytes by the lengths DecodeUtf8 reports, and finite doubles go through
// FormatFixed.
std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(text, at, &codePoint);
    // Stepping one byte after a failed decode, not further, lets a valid sequence that starts
    // right behind a bad byte still be kept.
    if (length == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    if (length > 1) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    }
    const char c = text[at++];
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string FormatFixed(double value, int decimals) {
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

void JsonObject::AddKey(std::string_view key) {
  // An empty body means no key has been written yet, so the first key gets no comma.
  if (!body_.empty()) body_ += ',';
  body_ += JsonString(key);
  body_ += ':';
}

JsonObject& JsonObject::AddString(std::string_view key, std::string_view value) {
  AddKey(key);
  body_ += JsonString(value);
  return *this;
}

JsonObject& JsonObject::AddInteger(std::string_view key, std::int64_t value) {
  AddKey(key);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::AddNumber(std::string_view key, double value, int decimals) {
  AddKey(key);
  body_ += std::isfinite(value) ? FormatFixed(value, decimals) : "null";
  return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
  AddKey(key);
  body_ += json;
  return *this;
}

JsonObject& JsonObject::AddNull(std::string_view key) {
  AddKey(key);
  body_ += "null";
  return *this;
}

}  // namespace corvelle::cli
