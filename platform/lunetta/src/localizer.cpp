// The localizer: looks up "$$$/path=default" keys in a loaded translation table.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "lunetta/lunetta.h"
#include "utf8_decode.h"

namespace Lunetta::config {

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

// The one localizer's state (the localizer is a process-wide singleton).
struct State {
  // Keyed by the text before the first '='. The transparent std::less<> lets Localize search with
  // a string_view without building a std::string.
  Table table;
  // Also empty after a table was loaded with a null locale.
  std::string locale;
};

State& TheState() {
  static State state;
  return state;
}

// Appends UTF-8 text, turning every "^n" into "\n".
void AppendWithLineBreaks(UTF16String& out, std::string_view text) {
  std::size_t start = 0;
  // For "a^nb" the marker is at 1: "a" and a line break go out, start becomes 3, and the call
  // after the loop appends "b".
  for (std::size_t marker = text.find("^n"); marker != std::string_view::npos;
       marker = text.find("^n", start)) {
    AppendUtf8(out, text.data() + start, marker - start);
    const char16_t lineBreak = u'\n';
    out.append(&lineBreak, 1);
    start = marker + 2;
  }
  AppendUtf8(out, text.data() + start, text.size() - start);
}

Table ParseTable(std::string_view contents) {
  Table table;
  if (contents.substr(0, 3) == "\xEF\xBB\xBF") contents.remove_prefix(3);
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 on a last line with no "\n", and the loop
    // would never finish.
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    // Only the first '=' splits the line, so "a=b=c" maps "a" to "b=c".
    table.insert_or_assign(std::string(line.substr(0, equals)),
                           std::string(line.substr(equals + 1)));
  }
  return table;
}

}  // namespace

Localizer* Localizer::Get() {
  static Localizer localizer;
  return &localizer;
}

const char* Localizer::Locale() const { return TheState().locale.c_str(); }

void Localizer::Localize(UTF16String& out, const char* key) const {
  // Whatever out held is dropped first, so a null key leaves it empty.
  out = UTF16String();
  if (key == nullptr) return;
  const Table& table = TheState().table;
  const std::string_view whole(key);
  const std::size_t equals = whole.find('=');
  std::string_view text = whole;
  if (equals != std::string_view::npos) {
    const auto found = table.find(whole.substr(0, equals));
    // For "$$$/A=Hi" the lookup uses "$$$/A" and falls back to "Hi". A hit is a view into the
    // table, so the table must not change until the text has been appended.
    text = found != table.end() ? std::string_view(found->second) : whole.substr(equals + 1);
  } else if (const auto found = table.find(whole); found != table.end()) {
    text = found->second;
  }
  AppendWithLineBreaks(out, text);
}

bool Localizer::LoadTable(const char* locale, const char* path) {
  if (path == nullptr) return false;
  // The path is UTF-8; going through a u8string keeps non-ASCII names working on Windows too.
  const std::string_view bytes(path);
  const std::filesystem::path filePath(std::u8string(bytes.begin(), bytes.end()));
  std::error_code ignored;
  // On some platforms a directory opens like a file and fails only on reading. With the error
  // code, a failed query does not throw but counts as "not a directory", and the open below
  // decides.
  if (std::filesystem::is_directory(filePath, ignored)) return false;
  std::ifstream file(filePath, std::ios::binary);
  if (!file) return false;
  std::ostringstream contents;
  contents << file.rdbuf();
  // An empty file sets the fail bit of contents, not the bad bit of file, so it loads as an empty
  // table.
  if (file.bad()) return false;
  // The state is touched only once the file has been read, which is what keeps the old table and
  // locale after a failure.
  State& state = TheState();
  state.table = ParseTable(contents.str());
  state.locale = locale != nullptr ? locale : "";
  return true;
}

void Localizer::ClearTable() {
  State& state = TheState();
  state.table.clear();
  state.locale.clear();
}

}  // namespace Lunetta::config
