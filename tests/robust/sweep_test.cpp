// Sweep: every corpus file and every crafted fixture, cut short at a spread of lengths and with
// single bits flipped at a spread of positions, through the whole host cycle. Every selector must
// answer with a code of the result table, in the pattern that the open result implies, and the
// cycle must leave no handle, frame, open file or host-library block behind. Each input runs
// twice, with the file object reporting a read cut short by the end of the file as a failure
// and as a success with the short count: both must give the same answers and frames.
// With CORVELLE_SWEEP_RECORD=PREFIX each sweep also writes PREFIX.<sweep>.tsv, one line an input
// (its name, the cycle's results and frame digests), which another build's record must equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_kinds.h"
#include "frame/frame_import.h"
#include "support/piece_sizes.h"
#include "support/tiff_builder.h"
#include "whole_cycle.h"

namespace corvelle::robust {
namespace {

namespace fs = std::filesystem;

// Frames above this are refused by the host: mutated sizes often claim 65535 x 65535, and the
// decoding work of huge images is not what this sweep is for.
constexpr std::uint64_t kSweepMaxFramePixels = std::uint64_t{1} << 18;
// The header and first directory get every byte; a directory larger than this only its start.
constexpr std::size_t kDenseSpan = 1024;
constexpr int kMaxReportedFailures = 25;

// Byte ranges of the file's header and first directory (entry count, entries, next offset),
// as far as the header can be read; only the header when it cannot.
std::vector<std::pair<std::size_t, std::size_t>> StructureRanges(
    const std::vector<std::uint8_t>& bytes) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges = {
      {0, std::min<std::size_t>(8, bytes.size())}};
  if (bytes.size() < 8 || bytes[0] != bytes[1] || (bytes[0] != 'I' && bytes[0] != 'M')) {
    return ranges;
  }
  const bool big = bytes[0] == 'M';
  auto read = [&](std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
      const std::uint32_t byte = bytes[at + static_cast<std::size_t>(i)];
      value |= big ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
    }
    return value;
  };
  const std::size_t offset = read(4, 4);
  if (offset + 2 > bytes.size()) return ranges;
  const std::size_t end = offset + 2 + 12 * std::size_t{read(offset, 2)} + 4;
  ranges.emplace_back(offset, std::min({end, bytes.size(), offset + kDenseSpan}));
  return ranges;
}

// Every position of the structure ranges, then a geometric spread over the whole file.
std::vector<std::size_t> SpreadPositions(const std::vector<std::uint8_t>& bytes) {
  std::set<std::size_t> positions;
  for (auto [begin, end] : StructureRanges(bytes)) {
    for (std::size_t p = begin; p < end; ++p) positions.insert(p);
  }
  for (double p = 8; p < static_cast<double>(bytes.size()); p = p * 1.12 + 3) {
    positions.insert(static_cast<std::size_t>(p));
  }
  if (!bytes.empty()) positions.insert(bytes.size() - 1);
  return {positions.begin(), positions.end()};
}

class Sweeper {
 public:
  explicit Sweeper(const char* sweepName)
      : plugin_(LinkedPlugin()), temp_(std::vector<std::uint8_t>{}) {
    if (const char* prefix = std::getenv("CORVELLE_SWEEP_RECORD")) {
      record_.open(std::string(prefix) + "." + sweepName + ".tsv",
                   std::ios::binary | std::ios::trunc);
      if (!record_) ADD_FAILURE() << "cannot write the sweep record at " << prefix;
    }
  }

  void SweepFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(WriteFileBytes(temp_.Utf8Path(), bytes));
    // The unmutated file first; its cycle also settles anything the host libraries keep for the
    // life of the process (the localizer's strings), so the balance is taken after it.
    Run(name + " (whole)");
    if (!haveBaseline_) {
      baseline_ = TakeBalance(host_);
      haveBaseline_ = true;
    }

    const std::vector<std::size_t> positions = SpreadPositions(bytes);
    // Cuts, longest first, so the file is only ever shortened in place.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
      fs::resize_file(temp_.path(), *it);
      Run(name + " cut to " + std::to_string(*it) + " bytes");
    }
    ASSERT_TRUE(WriteFileBytes(temp_.Utf8Path(), bytes));
    std::size_t salt = name.size();
    for (std::size_t p : positions) {
      const auto flipped = static_cast<std::uint8_t>(bytes[p] ^ (1u << ((p * 3 + salt) % 8)));
      Patch(p, flipped);
      Run(name + " byte " + std::to_string(p) + " -> " + std::to_string(flipped));
      Patch(p, bytes[p]);
    }
  }

  std::size_t inputs() const { return inputs_; }

  // How often each open and import result came up, e.g. "open 0: 812, 29: 3001; import ...".
  std::string Tally() const {
    std::ostringstream out;
    out << "open";
    for (auto [code, n] : openTally_) out << " " << code << ": " << n;
    out << "; import";
    for (auto [code, n] : importTally_) out << " " << code << ": " << n;
    return out.str();
  }

 private:
  void Patch(std::size_t position, std::uint8_t value) {
    std::fstream file(temp_.path(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(position));
    file.put(static_cast<char>(value));
  }

  void Run(const std::string& what) {
    ++inputs_;
    // A sanitizer stops the program before any failure is reported; with CORVELLE_SWEEP_TRACE
    // set, each input is named on stderr before it runs, so the last line names the culprit.
    if (trace_) std::fprintf(stderr, "sweep input: %s\n", what.c_str());
    // Under both conventions of reporting a read cut short by the end of the file: the same
    // answers and the same frames. In test builds that can set it, the second run reads
    // compressed strips in pieces of a size drawn from the input, which must not change them
    // either.
    host_.SetShortReads(Kavo::testing::ShortReads::kFail);
    const CycleResult result =
        RunWholeCycle(host_, *plugin_, temp_.Utf16Path(), CycleOptions{kSweepMaxFramePixels});
    host_.SetShortReads(Kavo::testing::ShortReads::kSucceed);
#if defined(CORVELLE_PIECE_SIZE_HOOK)
    const std::size_t pieceBytes = testing::PieceBytesDrawnFrom(
        reinterpret_cast<const std::uint8_t*>(what.data()), what.size());
    frame::testing::SetStripPieceBytes(pieceBytes);
    const std::string pieces = " and pieces of " + std::to_string(pieceBytes) + " bytes";
#else
    const std::string pieces;
#endif
    const CycleResult succeeding =
        RunWholeCycle(host_, *plugin_, temp_.Utf16Path(), CycleOptions{kSweepMaxFramePixels});
#if defined(CORVELLE_PIECE_SIZE_HOOK)
    frame::testing::SetStripPieceBytes(0);
#endif
    host_.SetShortReads(Kavo::testing::ShortReads::kFail);
    if (record_.is_open()) {
      record_ << what;
      for (std::int32_t code : result.All()) record_ << '\t' << code;
      record_ << '\t' << result.width << 'x' << result.height << '\t' << std::hex
              << result.frameBgra8 << '\t' << result.frameBgra16 << std::dec << '\n';
    }
    ++openTally_[result.open];
    ++importTally_[result.importBgra8];
    ++importTally_[result.importBgra16];
    std::string problem = CycleProblems(result);
    if (succeeding.All() != result.All() || succeeding.frameBgra8 != result.frameBgra8 ||
        succeeding.frameBgra16 != result.frameBgra16) {
      problem += " with short reads reported as success" + pieces + ": " + succeeding.ToString() +
                 (succeeding.frameBgra8 != result.frameBgra8 ||
                          succeeding.frameBgra16 != result.frameBgra16
                      ? " (other frames)"
                      : "") +
                 ";";
    }
    if (haveBaseline_) {
      const Balance now = TakeBalance(host_);
      if (!(now == baseline_)) {
        problem += " left behind: " + now.ToString() + " (before: " + baseline_.ToString() + ")";
      }
    }
    if (!problem.empty() && ++failures_ <= kMaxReportedFailures) {
      ADD_FAILURE() << what << ": " << problem << "\n  results: " << result.ToString();
    }
  }

  std::unique_ptr<host::PluginLibrary> plugin_;
  host::SimulatedHost host_;
  testing::TempFile temp_;
  Balance baseline_;
  bool haveBaseline_ = false;
  const bool trace_ = std::getenv("CORVELLE_SWEEP_TRACE") != nullptr;
  std::ofstream record_;
  std::size_t inputs_ = 0;
  int failures_ = 0;
  std::map<std::int32_t, std::size_t> openTally_;
  std::map<std::int32_t, std::size_t> importTally_;
};

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  const fs::path root = CORVELLE_CORPUS_DIR;
  for (const char* folder : {"valid", "refused", "malformed"}) {
    std::error_code error;
    if (!fs::is_directory(root / folder, error)) continue;
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Sweep, CraftedFixturesCutAndFlipped) {
  Sweeper sweeper("crafted");
  for (const NamedFixture& fixture : CraftedFixtures())
    sweeper.SweepFile(fixture.name, fixture.bytes);
  std::printf("[ sweep    ] crafted fixtures: %zu inputs through the whole cycle (%s)\n",
              sweeper.inputs(), sweeper.Tally().c_str());
}

TEST(Sweep, CorpusFilesCutAndFlipped) {
  const std::vector<fs::path> files = CorpusFiles();
  if (files.empty()) {
    GTEST_SKIP() << "no third-party corpus at " << CORVELLE_CORPUS_DIR
                 << " (valid/, refused/, malformed/); set CORVELLE_CORPUS_DIR to run this sweep";
  }
  Sweeper sweeper("corpus");
  for (const fs::path& file : files) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(file.string());
    ASSERT_EQ(bytes.size(), fs::file_size(file)) << "cannot read " << file.string();
    sweeper.SweepFile(file.parent_path().filename().string() + "/" + file.filename().string(),
                      bytes);
  }
  std::printf("[ sweep    ] corpus: %zu files, %zu inputs through the whole cycle (%s)\n",
              files.size(), sweeper.inputs(), sweeper.Tally().c_str());
}

}  // namespace
}  // namespace corvelle::robust
