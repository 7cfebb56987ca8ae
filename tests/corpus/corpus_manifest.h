// The third-party corpus's MANIFEST.tsv: one row per file, columns by header name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace corvelle::corpus {

struct ManifestRow {
  std::map<std::string, std::string> columns;
  const std::string& operator[](const std::string& column) const;
  std::string file() const { return (*this)["file"]; }
  // "valid", "refused" or "malformed": the folder the file lies in.
  std::string folder() const;
  bool Notes(const std::string& text) const;  // whether the notes mention `text`
};

// GoogleTest prints a row by its file name.
inline void PrintTo(const ManifestRow& row, std::ostream* out) { *out << row.file(); }

// The corpus folder (CORVELLE_CORPUS_DIR), and whether it holds a manifest.
std::string CorpusDir();
bool CorpusPresent();

// Every row; empty when the corpus is absent or the manifest cannot be read.
std::vector<ManifestRow> ReadManifest();

// The open results that expected_open_result allows. The column starts with the code that the
// corpus's own emulation of the parser gave; a code marked "?" depends on what the host file
// object does with a read past the end of the file (any result of the importer's table then);
// a code marked "*", or a note naming an implementer's choice, admits the other answers the
// importer's rules allow.
// A 16-bit palette index, which the importer refuses with kImportUnsupportedDepth (35)
// whatever the column says: it gives the open result of the corpus's emulation, which keeps
// such files.
std::set<std::int32_t> AllowedOpenResults(const ManifestRow& row);
bool IsSixteenBitPaletteIndex(const ManifestRow& row);

// Every result code that a selector of the importer may return.
const std::set<std::int32_t>& ResultTable();

// A GoogleTest-safe name for a corpus file ("valid/a-b.tif" -> "a_b_tif").
std::string TestName(const std::string& file);

}  // namespace corvelle::corpus
