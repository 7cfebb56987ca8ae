// The third-party corpus through xImportEntry, file by file as MANIFEST.tsv lists them:
//   valid/      open with the expected result and import to exactly the frame derived from
//               libtiff's decoded samples;
//   refused/    open with the expected refusal;
//   malformed/  end in a code of the result table, without a crash or an out-of-bounds access
//               (run under AddressSanitizer), with handles and frames balanced.
// Each file gives the same open result, import result and frame whether the file object reports
// a read cut short by the end of the file as a failure or as a success with the short count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corpus_manifest.h"
#include "corvelle_host/simulated_host.h"
#include "frame_compare.h"
#include "host_import.h"
#include "support/piece_sizes.h"
#include "tiff_oracle.h"

namespace corvelle::corpus {
namespace {

using oracle::ImportRun;

// How many files ended in each way, printed after the last test for the run's record.
class Tally : public ::testing::Environment {
 public:
  static void Count(const std::string& outcome) { ++counts_[outcome]; }
  void TearDown() override {
    for (const auto& [outcome, count] : counts_)
      std::printf("[corpus] %s: %zu\n", outcome.c_str(), count);
  }

 private:
  static inline std::map<std::string, std::size_t> counts_;
};
[[maybe_unused]] ::testing::Environment* const kTally =
    ::testing::AddGlobalTestEnvironment(new Tally);

class CorpusTest : public ::testing::TestWithParam<ManifestRow> {
 protected:
  static void SetUpTestSuite() {
    if (!CorpusPresent()) return;
    std::string error;
    plugin_ = host::PluginLibrary::Load(host::DefaultPluginPath(), &error);
    ASSERT_NE(plugin_, nullptr) << "cannot load the plug-in: " << error;
  }
  static void TearDownTestSuite() { plugin_.reset(); }

  // Skips when the corpus is absent; otherwise the file's path.
  std::string PathOrSkip() {
    if (GetParam().file().empty()) return {};
    return (std::filesystem::path(CorpusDir()) / GetParam().file()).string();
  }

  static void ExpectBalanced(const ImportRun& run) {
    EXPECT_EQ(run.handlesAfterDispose, 0) << "memory handles left after dispose";
    EXPECT_EQ(run.badDisposals, 0) << "handles disposed of that the host does not hold";
    EXPECT_EQ(run.framesAfterImport, 0) << "frames left beyond the host's own";
    EXPECT_EQ(run.framesAfterClear, 0) << "frames alive after the host dropped its own";
  }

  static const host::PluginLibrary* plugin() { return plugin_.get(); }

  // The same open result, import result and frame with a file object that reports reads cut
  // short by the end of the file as success with the short count; in test builds that can set
  // it, with compressed strips read in pieces of a size drawn from the file as well.
  static void ExpectSameWhenShortReadsSucceed(const std::string& path, const ImportRun& run) {
#if defined(CORVELLE_PIECE_SIZE_HOOK)
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    const std::string pieceBytes = std::to_string(corvelle::testing::PieceBytesDrawnFrom(bytes));
    ::setenv(corvelle::testing::kPieceBytesVariable, pieceBytes.c_str(), 1);
    SCOPED_TRACE("pieces of " + pieceBytes + " bytes");
#endif
    const ImportRun other =
        oracle::RunImport(*plugin(), path, std::nullopt, Kavo::testing::ShortReads::kSucceed);
#if defined(CORVELLE_PIECE_SIZE_HOOK)
    ::unsetenv(corvelle::testing::kPieceBytesVariable);
#endif
    EXPECT_EQ(other.openResult, run.openResult) << "short reads reported as success";
    EXPECT_EQ(other.importResult, run.importResult) << "short reads reported as success";
    EXPECT_TRUE(other.pixels == run.pixels) << "short reads reported as success: other frame";
    ExpectBalanced(other);
  }

 private:
  static inline std::unique_ptr<host::PluginLibrary> plugin_;
};

// The rows of one folder, or a single empty row that makes each test skip when the corpus is
// absent (GoogleTest needs the parameters before any test runs).
std::vector<ManifestRow> RowsOf(const std::string& folder) {
  std::vector<ManifestRow> rows;
  for (ManifestRow& row : ReadManifest()) {
    if (row.folder() == folder) rows.push_back(std::move(row));
  }
  if (rows.empty()) rows.emplace_back();
  return rows;
}

std::string NameOf(const ::testing::TestParamInfo<ManifestRow>& info) {
  return info.param.file().empty() ? std::string("corpus_absent") : TestName(info.param.file());
}

std::string Allowed(const std::set<std::int32_t>& codes) {
  std::string text;
  for (std::int32_t code : codes) text += (text.empty() ? "" : ", ") + std::to_string(code);
  return "{" + text + "}";
}

#define SKIP_WITHOUT_CORPUS(path)                                                      \
  if ((path).empty()) {                                                                \
    GTEST_SKIP() << "corpus not found at " << CorpusDir() << " (CORVELLE_CORPUS_DIR)"; \
  }

using CorpusValid = CorpusTest;

TEST_P(CorpusValid, ImportsAsLibtiffDecodes) {
  const std::string path = PathOrSkip();
  SKIP_WITHOUT_CORPUS(path);
  ASSERT_NE(plugin(), nullptr);
  const ManifestRow& row = GetParam();
  const ImportRun run = oracle::RunImport(*plugin(), path);
  ExpectSameWhenShortReadsSucceed(path, run);
  const std::set<std::int32_t> allowed = AllowedOpenResults(row);
  EXPECT_TRUE(allowed.count(run.openResult))
      << "open gave " << run.openResult << ", expected one of " << Allowed(allowed);
  ExpectBalanced(run);
  if (run.openResult != 0) return;

  // Old-style LZW (pre-TIFF 6, codes least significant bit first) needs libtiff's compatibility
  // decoder; a TIFF 6.0 LZW decoder reads other codes from the same bytes, so libtiff is no
  // oracle for the pixels. The import still ends normally with whatever the decoder produced.
  const bool oldStyleLzw = row.Notes("Old-style LZW");
  const oracle::Expectation expected = oracle::ExpectedFrame(path, run.requestedPixelFormat);
  if (oldStyleLzw || (!expected.ok && row.Notes("DIFF-EXPECTED"))) {
    // A FillOrder 2 file whose strips only decode once bit-reversed (PackBits control bytes
    // written reversed) has no libtiff decoding of its stored bytes either.
    EXPECT_EQ(run.importResult, 0);
    EXPECT_TRUE(run.haveFrame);
    if (!HasFailure()) Tally::Count("valid files imported, libtiff no oracle for their pixels");
    return;
  }
  ASSERT_TRUE(expected.ok) << "libtiff cannot serve as the oracle: " << expected.error;
  EXPECT_EQ(run.frameSizeResult, 0);
  EXPECT_EQ(run.reportedWidth, expected.width);
  EXPECT_EQ(run.reportedHeight, expected.height);
  EXPECT_EQ(run.pixelFormatResult, 0);
  EXPECT_EQ(run.reportedPixelFormat, expected.image.bitsPerSample == 16
                                         ? oracle::kPixelFormatBgra16
                                         : oracle::kPixelFormatBgra8);
  ASSERT_EQ(run.importResult, expected.importResult);
  if (expected.importResult != 0) {
    if (!HasFailure()) Tally::Count("valid files whose import fails as expected");
    return;
  }
  ASSERT_TRUE(run.haveFrame);
  EXPECT_TRUE(run.cachedOutputFrame) << "the output frame was not handed to the cache once";
  const std::string difference = oracle::DescribeFrameDifference(
      run.pixels, expected.pixels, expected.width, oracle::BytesPerPixel(run.requestedPixelFormat));
  EXPECT_TRUE(difference.empty()) << difference;
  if (!HasFailure()) Tally::Count("valid files imported byte for byte as libtiff decodes them");
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusValid, ::testing::ValuesIn(RowsOf("valid")), NameOf);

using CorpusRefused = CorpusTest;

TEST_P(CorpusRefused, OpenGivesTheExpectedRefusal) {
  const std::string path = PathOrSkip();
  SKIP_WITHOUT_CORPUS(path);
  ASSERT_NE(plugin(), nullptr);
  const ImportRun run = oracle::RunImport(*plugin(), path);
  ExpectSameWhenShortReadsSucceed(path, run);
  const std::set<std::int32_t> allowed = AllowedOpenResults(GetParam());
  EXPECT_TRUE(allowed.count(run.openResult))
      << "open gave " << run.openResult << ", expected one of " << Allowed(allowed);
  EXPECT_NE(run.openResult, 0) << "an out-of-scope file opened";
  ExpectBalanced(run);
  if (!HasFailure()) Tally::Count("refused files refused as expected");
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusRefused, ::testing::ValuesIn(RowsOf("refused")), NameOf);

using CorpusMalformed = CorpusTest;

TEST_P(CorpusMalformed, EndsInAResultCodeWithNothingLeft) {
  const std::string path = PathOrSkip();
  SKIP_WITHOUT_CORPUS(path);
  ASSERT_NE(plugin(), nullptr);
  const ImportRun run = oracle::RunImport(*plugin(), path);
  ExpectSameWhenShortReadsSucceed(path, run);
  EXPECT_TRUE(ResultTable().count(run.openResult)) << "open gave " << run.openResult;
  const std::set<std::int32_t> allowed = AllowedOpenResults(GetParam());
  EXPECT_TRUE(allowed.count(run.openResult))
      << "open gave " << run.openResult << ", expected one of " << Allowed(allowed);
  if (run.openResult == 0) {
    EXPECT_TRUE(ResultTable().count(run.frameSizeResult))
        << "frame size gave " << run.frameSizeResult;
    EXPECT_TRUE(ResultTable().count(run.pixelFormatResult))
        << "pixel format gave " << run.pixelFormatResult;
    EXPECT_TRUE(ResultTable().count(run.importResult)) << "import gave " << run.importResult;
    EXPECT_EQ(run.disposeResult, 0);
  }
  ExpectBalanced(run);
  if (!HasFailure()) {
    Tally::Count(run.openResult == 0 ? "malformed files opened and imported cleanly"
                                     : "malformed files refused cleanly");
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusMalformed, ::testing::ValuesIn(RowsOf("malformed")), NameOf);

// Every file in the corpus folders has a manifest row, so none escapes the tests above.
TEST(CorpusManifest, ListsEveryFile) {
  if (!CorpusPresent()) GTEST_SKIP() << "corpus not found at " << CorpusDir();
  std::set<std::string> listed;
  for (const ManifestRow& row : ReadManifest()) listed.insert(row.file());
  std::size_t files = 0;
  for (const char* folder : {"valid", "refused", "malformed"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(CorpusDir()) / folder)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      const std::string name = std::string(folder) + "/" + entry.path().filename().string();
      EXPECT_TRUE(listed.count(name)) << name << " has no manifest row";
    }
  }
  EXPECT_EQ(files, listed.size()) << "manifest rows without a file";
}

}  // namespace
}  // namespace corvelle::corpus
