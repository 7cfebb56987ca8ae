// corvelle-host's own reader of the TIFF header and first directory, on files cut short, changed
// byte by byte and chained into loops: it reads only inside the file and always answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "cli/tiff_facts.h"
#include "tiff_builder.h"

namespace corvelle::testing {
namespace {

using cli::ExamineTiff;
using cli::MemorySource;
using cli::TiffFacts;

// A source that fails the test on any read outside the bytes it holds.
class StrictSource final : public cli::ByteSource {
 public:
  explicit StrictSource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
    const bool inside = offset <= bytes_.size() && out.size() <= bytes_.size() - offset;
    if (!inside) return false;
    bytesRead_ += out.size();
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }
  std::uint64_t bytesRead() const { return bytesRead_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::uint64_t bytesRead_ = 0;
};

SimpleImageOptions OneRowStrips() {
  SimpleImageOptions options;
  options.rowsPerStrip = 1;
  return options;
}

TiffFacts Examine(const std::vector<std::uint8_t>& bytes) {
  MemorySource source(bytes);
  return ExamineTiff(source);
}

std::vector<std::uint8_t> Rgb(ByteOrder order) {
  SimpleImageOptions options;
  options.samplesPerPixel = 3;
  options.photometric = 2;
  options.rowsPerStrip = 1;
  options.byteOrder = order;
  return SimpleImage(options);
}

TEST(TiffFactsTest, AValidFileHasNoFindingAndOneImage) {
  for (const ByteOrder order : {ByteOrder::kLittle, ByteOrder::kBig}) {
    const TiffFacts facts = Examine(Rgb(order));
    EXPECT_TRUE(facts.findings.empty()) << facts.findings.front().text;
    EXPECT_EQ(facts.imageCount, 1u);
    EXPECT_FALSE(facts.imageCountStopped);
  }
}

// Every cut of the file short of its directory's last entry says that the file ends too soon
// (the builder puts the strips and their tables before the directory, which ends with the
// 4-byte offset of the next one).
TEST(TiffFactsTest, EveryPrefixNamesWhereTheFileEndsTooSoon) {
  const std::vector<std::uint8_t> whole = SimpleImage(OneRowStrips());
  for (std::size_t size = 0; size + 4 < whole.size(); ++size) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + size);
    const TiffFacts facts = Examine(prefix);
    EXPECT_FALSE(cli::ReasonFor(facts, 33).empty() && cli::ReasonFor(facts, 1).empty());
  }
}

TEST(TiffFactsTest, ChangedBytesNeverLeadOutsideTheFile) {
  const std::vector<std::uint8_t> original = Rgb(ByteOrder::kBig);
  std::mt19937 random(7);
  for (std::size_t at = 0; at < original.size(); ++at) {
    for (const int value : {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x2A}) {
      std::vector<std::uint8_t> changed = original;
      changed[at] = static_cast<std::uint8_t>(value);
      StrictSource source(changed);
      const TiffFacts facts = ExamineTiff(source);
      for (const cli::Finding& finding : facts.findings) EXPECT_FALSE(finding.text.empty());
    }
  }
  // Random bytes after a valid header: the reader reads no more than a directory's worth, the
  // strip tables and the chain of directory heads.
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> bytes(8 + random() % 600);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    bytes[0] = bytes[1] = round % 2 == 0 ? 'I' : 'M';
    bytes[2] = round % 2 == 0 ? 42 : 0;
    bytes[3] = round % 2 == 0 ? 0 : 42;
    bytes[4 + (round % 2 == 0 ? 1 : 2)] = 0;  // a directory offset inside the file, mostly
    StrictSource source(bytes);
    ExamineTiff(source);
    EXPECT_LE(source.bytesRead(), 8 + 2 + 65535 * 12 + 2 * 32767 * 4 + 8 + 6 * 10000);
  }
}

TEST(TiffFactsTest, ADirectoryChainThatLoopsStopsTheCount) {
  TiffBuilder builder = SimpleImageBuilder({});
  builder.AddDirectory() = builder.directory(0);
  const std::vector<std::uint8_t> two = builder.Build();
  const TiffFacts chained = Examine(two);
  EXPECT_EQ(chained.imageCount, 2u);
  EXPECT_FALSE(chained.imageCountStopped);

  // The second directory's next offset points back at the first.
  TiffBuilder looping = SimpleImageBuilder({});
  looping.AddDirectory() = looping.directory(0);
  const std::vector<std::uint8_t> plain = looping.Build();
  const std::uint32_t first = plain[4] | (plain[5] << 8) | (plain[6] << 16) | (plain[7] << 24);
  looping.directory(1).SetNextOffset(first);
  const TiffFacts loop = Examine(looping.Build());
  EXPECT_EQ(loop.imageCount, 2u);
  EXPECT_TRUE(loop.imageCountStopped);
}

TEST(TiffFactsTest, TheFindingForAResultIsTheFirstThePluginWouldMeet) {
  // Tiled and Deflate: the plug-in checks the compression before it looks for strips.
  TiffBuilder builder;
  Directory& d = builder.AddDirectory();
  d.Add(kTagImageWidth, kShort, {16}).Add(kTagImageLength, kShort, {16});
  d.Add(kTagCompression, kShort, {32946}).Add(kTagPlanarConfiguration, kShort, {2});
  d.Add(kTagBitsPerSample, kShort, {12});
  d.Add(kTagTileOffsets, kLong, {8});
  const TiffFacts facts = Examine(builder.Build());
  // Only the refusal the parser meets is given: the others would name codes it never returns.
  EXPECT_EQ(cli::ReasonFor(facts, 30).rfind("Compression 32946 (Deflate): ", 0), 0u);
  EXPECT_EQ(cli::ReasonFor(facts, 35), "");
  EXPECT_EQ(cli::ReasonFor(facts, 29), "");
  EXPECT_EQ(cli::ReasonFor(facts, 1), "");
  EXPECT_EQ(facts.findings.size(), 1u);
}

TEST(TiffFactsTest, NumbersAreGroupedByThousands) {
  EXPECT_EQ(cli::GroupedNumber(0), "0");
  EXPECT_EQ(cli::GroupedNumber(999), "999");
  EXPECT_EQ(cli::GroupedNumber(1000), "1,000");
  EXPECT_EQ(cli::GroupedNumber(812004), "812,004");
  EXPECT_EQ(cli::GroupedNumber(std::numeric_limits<std::uint64_t>::max()),
            "18,446,744,073,709,551,615");
}

TEST(TiffFactsTest, AFileThatCannotBeOpenedHasNoFindings) {
  EXPECT_TRUE(cli::ExamineTiffFile("/no/such/folder/file.tif").findings.empty());
  const TempFile empty({});
  EXPECT_EQ(cli::ReasonFor(cli::ExamineTiffFile(empty.Utf8Path()), 33), "the file is empty");
}

}  // namespace
}  // namespace corvelle::testing
