// One-line JSON objects for corvelle-host's --json output, with proper string escaping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvelle::cli {

// `text` as a JSON string literal: quotes, backslashes and control characters escaped, valid
// UTF-8 kept as it is, and each byte that is not part of a valid UTF-8 sequence replaced by
// \ufffd, so the output is always valid JSON whatever bytes a file name holds.
std::string JsonString(std::string_view text);

// A JSON object built key by key, in the order of the calls.
class JsonObject {
 public:
  JsonObject& AddString(std::string_view key, std::string_view value);
  JsonObject& AddInteger(std::string_view key, std::int64_t value);
  // A number with `decimals` digits after the point; null when it is not finite.
  JsonObject& AddNumber(std::string_view key, double value, int decimals);
  JsonObject& AddNull(std::string_view key);
  // `json` as it stands: an array or object already written as JSON.
  JsonObject& AddRaw(std::string_view key, std::string_view json);

  // The object on one line: {"key":value,...}
  std::string str() const { return "{" + body_ + "}"; }

 private:
  void AddKey(std::string_view key);
  std::string body_;
};

// `value` with `decimals` digits after the point, independent of the C locale.
std::string FormatFixed(double value, int decimals);

}  // namespace corvelle::cli
