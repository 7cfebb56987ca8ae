// The third-party corpus: every file opens with the result its MANIFEST.tsv row gives
// (valid/ with kImportOk, refused/ and malformed/ with their codes), and nothing leaks.
#include <fstream>
#include <sstream>
#include <string>

#include "parser_fixture.h"

namespace corvelle::testing {
namespace {

struct ManifestRow {
  std::string file;
  std::string expected;         // the expected_open_result column
  bool paletteIndex16 = false;  // photometric 3, bits 16, samples 1
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  return fields;
}

std::vector<ManifestRow> ReadManifest(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<ManifestRow> rows;
  if (!std::getline(in, line)) return rows;
  const std::vector<std::string> header = SplitTabs(line);
  std::size_t fileColumn = header.size(), resultColumn = header.size();
  std::size_t photometric = header.size(), bits = header.size(), samples = header.size();
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == "file") fileColumn = i;
    if (header[i] == "expected_open_result") resultColumn = i;
    if (header[i] == "photometric") photometric = i;
    if (header[i] == "bits") bits = i;
    if (header[i] == "samples") samples = i;
  }
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = SplitTabs(line);
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    if (fileColumn < fields.size() && resultColumn < fields.size()) {
      rows.push_back({fields[fileColumn], fields[resultColumn],
                      field(photometric) == "3" && field(bits) == "16" && field(samples) == "1"});
    }
  }
  return rows;
}

// The code at the start of the column. "33?" (a read past the end, which the parser takes as a
// failed read however the file object reports it) is 33; "29*" (a choice left open, which the
// parser takes as a refusal) is 29. A 16-bit palette index is refused for its depth (35), which
// the column, from an emulation that keeps such files, does not say.
int ExpectedCode(const ManifestRow& row) {
  return row.paletteIndex16 ? kImportUnsupportedDepth : std::atoi(row.expected.c_str());
}

TEST_F(ParserTest, CorpusFilesOpenWithTheirManifestResult) {
  const std::filesystem::path corpus = CORVELLE_CORPUS_DIR;
  const std::filesystem::path manifest = corpus / "MANIFEST.tsv";
  if (!std::filesystem::exists(manifest)) {
    GTEST_SKIP() << "no corpus at " << corpus << " (set CORVELLE_CORPUS_DIR)";
  }
  const std::vector<ManifestRow> rows = ReadManifest(manifest);
  ASSERT_FALSE(rows.empty()) << "MANIFEST.tsv has no rows";
  int valid = 0;
  for (const ManifestRow& row : rows) {
    SCOPED_TRACE(row.file + " (" + row.expected + ")");
    // Whichever way the file object reports a read cut short: the same result and record.
    std::vector<ParseOutcome> outcomes;
    for (const ShortReads convention : kBothShortReadConventions) {
      Kavo::testing::SetShortReads(convention);
      outcomes.push_back(ParsePath(corpus / row.file));
    }
    Kavo::testing::SetShortReads(ShortReads::kFail);
    const ParseOutcome& out = outcomes[0];
    EXPECT_EQ(out.result, ExpectedCode(row));
    EXPECT_EQ(outcomes[1].result, out.result) << "short reads reported as success";
    EXPECT_EQ(outcomes[1].block, out.block) << "short reads reported as success";
    if (out.result == kImportOk) {
      EXPECT_TRUE(out.hasRecord);
      EXPECT_GE(out.record().stripCount, 1);
      EXPECT_EQ(out.blockSize, tiff::RecordSizeForStrips(out.record().stripCount));
    }
    if (row.file.rfind("valid/", 0) == 0) ++valid;
  }
  EXPECT_GT(valid, 0);
}

}  // namespace
}  // namespace corvelle::testing
