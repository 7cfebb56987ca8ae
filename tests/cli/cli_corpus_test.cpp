// corvelle-host check over the third-party corpus: every file is found and each one's open
// result is the one its MANIFEST.tsv expects.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace corvelle::testing {
namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '\t')) fields.push_back(field);
  return fields;
}

// file (relative, '/'-separated) → expected open result. The column holds the code, sometimes
// followed by a marker or a note ("29* ...", "33? ..."): the leading number is the code. A
// 16-bit palette index (photometric 3, bits 16, samples 1) is refused for its depth (35), which
// the column, from an emulation that keeps such files, does not say.
std::map<std::string, int> ExpectedOpenResults(const std::filesystem::path& manifest) {
  std::map<std::string, int> expected;
  std::ifstream file(manifest);
  std::string line;
  if (!std::getline(file, line)) return expected;
  const std::vector<std::string> header = SplitTabs(line);
  const auto column = std::find(header.begin(), header.end(), "expected_open_result");
  const auto fileColumn = std::find(header.begin(), header.end(), "file");
  if (column == header.end() || fileColumn == header.end()) return expected;
  const auto at = static_cast<std::size_t>(column - header.begin());
  const auto fileAt = static_cast<std::size_t>(fileColumn - header.begin());
  auto columnOf = [&](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t layout[3] = {columnOf("photometric"), columnOf("bits"), columnOf("samples")};
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() <= std::max(at, fileAt) || fields[at].empty()) continue;
    auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    const bool paletteIndex16 =
        field(layout[0]) == "3" && field(layout[1]) == "16" && field(layout[2]) == "1";
    expected[fields[fileAt]] = paletteIndex16 ? 35 : std::atoi(fields[at].c_str());
  }
  return expected;
}

// The value of "key":"..." or "key":N in one JSON line (enough for these names and numbers).
std::string JsonField(const std::string& line, const std::string& key) {
  const std::string marker = "\"" + key + "\":";
  std::size_t at = line.find(marker);
  if (at == std::string::npos) return {};
  at += marker.size();
  if (line[at] != '"') return line.substr(at, line.find_first_of(",}", at) - at);
  std::string value;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) ++at;  // \\ and \" as in file names
    value += line[at];
  }
  return value;
}

TEST(CliCorpusTest, CheckFindsEveryFileAndReportsItsExpectedOpenResult) {
  const std::filesystem::path corpus = CORVELLE_CORPUS_DIR;
  const std::filesystem::path manifest = corpus / "MANIFEST.tsv";
  if (!std::filesystem::exists(manifest)) {
    GTEST_SKIP() << "the third-party corpus is not at " << corpus.string();
  }
  const std::map<std::string, int> expected = ExpectedOpenResults(manifest);
  ASSERT_FALSE(expected.empty()) << "no expected_open_result column in " << manifest.string();

  const std::string root = corpus.string();
  const CliRun run = RunProgram({"check", "--json", root});
  std::map<std::string, int> reported;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::string file = JsonField(line, "file");
    ASSERT_EQ(file.rfind(root, 0), 0u) << line;
    file.erase(0, root.size());
    std::replace(file.begin(), file.end(), '\\', '/');
    if (!file.empty() && file.front() == '/') file.erase(0, 1);
    reported[file] = std::atoi(JsonField(line, "openResult").c_str());
  }
  for (const auto& [file, result] : expected) {
    const auto found = reported.find(file);
    if (found == reported.end()) {
      ADD_FAILURE() << file << " was not checked";
      continue;
    }
    EXPECT_EQ(found->second, result) << file;
  }
  EXPECT_EQ(reported.size(), expected.size());
}

}  // namespace
}  // namespace corvelle::testing
