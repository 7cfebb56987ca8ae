// Reading MANIFEST.tsv and what its expected_open_result column admits.
#include "corpus_manifest.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace corvelle::corpus {
namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.emplace_back();
  return fields;
}

// The parser's refusals (bad format, unsupported encoding, read failure, unsupported depth).
const std::set<std::int32_t> kRefusals = {29, 30, 33, 35};

}  // namespace

const std::string& ManifestRow::operator[](const std::string& column) const {
  static const std::string empty;
  const auto it = columns.find(column);
  return it == columns.end() ? empty : it->second;
}

std::string ManifestRow::folder() const {
  const std::string name = file();
  return name.substr(0, name.find('/'));
}

bool ManifestRow::Notes(const std::string& text) const {
  return (*this)["notes"].find(text) != std::string::npos;
}

std::string CorpusDir() { return CORVELLE_CORPUS_DIR; }

bool CorpusPresent() {
  return std::filesystem::is_regular_file(std::filesystem::path(CorpusDir()) / "MANIFEST.tsv");
}

std::vector<ManifestRow> ReadManifest() {
  std::vector<ManifestRow> rows;
  std::ifstream in(std::filesystem::path(CorpusDir()) / "MANIFEST.tsv");
  std::string line;
  if (!std::getline(in, line)) return rows;
  const std::vector<std::string> header = SplitTabs(line);
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const std::vector<std::string> fields = SplitTabs(line);
    ManifestRow row;
    for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) {
      row.columns[header[i]] = fields[i];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

const std::set<std::int32_t>& ResultTable() {
  static const std::set<std::int32_t> table = {0, 1, 3, 4, 5, 29, 30, 31, 33, 35, 301};
  return table;
}

bool IsSixteenBitPaletteIndex(const ManifestRow& row) {
  return row["photometric"] == "3" && row["bits"] == "16" && row["samples"] == "1";
}

std::set<std::int32_t> AllowedOpenResults(const ManifestRow& row) {
  // A 16-bit palette index is refused for its depth: the record's palette has 256 entries.
  if (IsSixteenBitPaletteIndex(row)) return {35};
  const std::string& text = row["expected_open_result"];
  std::size_t end = 0;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  if (end == 0) return ResultTable();  // no code given: anything the importer may say
  const auto code =
      static_cast<std::int32_t>(std::strtol(text.substr(0, end).c_str(), nullptr, 10));
  const char mark = end < text.size() ? text[end] : ' ';
  if (mark == '?') return ResultTable();
  // A strip table too large for the record must be refused; which refusal is the implementer's.
  if (mark == '*') return kRefusals;
  std::set<std::int32_t> allowed = {code};
  // A ColorMap of more than 768 values and a RowsPerStrip above 65535 may be kept (in part or
  // by their low 16 bits) or refused as a malformed directory.
  if (text.find("implementer's choice") != std::string::npos ||
      text.find("or refuse") != std::string::npos) {
    allowed.insert(29);
  }
  // An ImageLength (or ImageWidth) above 65535 may be refused as an entry (29) or kept by its
  // low 16 bits, after which the checks that follow the directory decide (compression first).
  if (text.find("does not fit 16 bit") != std::string::npos)
    allowed.insert(kRefusals.begin(), kRefusals.end());
  return allowed;
}

std::string TestName(const std::string& file) {
  std::string name = file.substr(file.find('/') + 1);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

}  // namespace corvelle::corpus
