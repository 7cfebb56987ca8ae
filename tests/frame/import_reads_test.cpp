// Reads of the import judged by what they deliver: whether the host's file object reports a read
// that the end of the file cuts short as a failure or as a success with the short count, the
// import gives the same result and the same frame. And compressed strips of no bytes, which
// decode from nothing wherever their offset points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/frame_import.h"
#include "import_fixture.h"
#include "kavo/kavo.h"
#include "support/strip_encoders.h"

namespace corvelle::testing {
namespace {

using Kavo::testing::ShortReads;

constexpr ShortReads kConventions[] = {ShortReads::kFail, ShortReads::kSucceed};

std::string Name(ShortReads convention) {
  return convention == ShortReads::kFail ? "short reads fail" : "short reads succeed";
}

// What an import gave: its result and, when it succeeded, the frame in image order.
struct Outcome {
  std::int32_t result = -1;
  std::vector<std::uint8_t> image;
  bool operator==(const Outcome&) const = default;
};

class ImportReadsTest : public FrameImportTest {
 protected:
  Outcome ImportUnder(ShortReads convention, const std::vector<std::uint8_t>& bytes,
                      const std::function<void()>& arm = {}) {
    host_.SetShortReads(convention);
    const Imported imported = Import(bytes, kBgra8, [&] {
      if (arm) arm();
    });
    Kavo::testing::CutNthRead(0);
    host_.SetShortReads(ShortReads::kFail);
    Outcome outcome{imported.result, {}};
    if (imported.result == 0 && imported.frame != nullptr)
      outcome.image = FrameImage(imported.frame);
    host_.ClearCache();
    return outcome;
  }

  // Reads of one clean import of `bytes`.
  std::int64_t CountReads(const std::vector<std::uint8_t>& bytes) {
    std::int64_t reads = 0;
    const Imported imported = Import(bytes, kBgra8, [&] { reads = Kavo::testing::ReadCalls(); });
    reads = Kavo::testing::ReadCalls() - reads;
    EXPECT_EQ(imported.result, 0);
    host_.ClearCache();
    return reads;
  }
};

// 8-bit grey strips (photometric 1) placed after the directory, at the end of the file, with
// the file's last `missing` bytes cut off: the last strip's data then runs past the end.
std::vector<std::uint8_t> StripsAtTheEnd(std::uint32_t width, std::uint32_t height,
                                         std::uint32_t rowsPerStrip, std::uint16_t compression,
                                         const std::vector<std::vector<std::uint8_t>>& strips,
                                         std::size_t missing) {
  SimpleImageOptions options;
  options.width = width;
  options.height = height;
  options.rowsPerStrip = rowsPerStrip;
  options.compression = compression;
  options.strips = strips;
  TiffBuilder builder = SimpleImageBuilder(options);
  Directory& d = builder.directory(0);
  d.SetStrips({});
  std::vector<std::uint64_t> offsets(strips.size(), 0);
  std::vector<std::uint64_t> counts;
  for (const auto& strip : strips) counts.push_back(strip.size());
  for (Entry& entry : d.entries()) {
    if (entry.tag == kTagStripOffsets) entry.values = offsets;
    if (entry.tag == kTagStripByteCounts) entry.values = counts;
    if (entry.tag == kTagStripOffsets || entry.tag == kTagStripByteCounts) {
      entry.autoFill = Entry::Auto::kNone;
    }
  }
  // The values do not change the file's layout: build once for its size, then place the strips.
  std::uint64_t at = builder.Build().size();
  for (std::size_t i = 0; i < strips.size(); ++i) {
    offsets[i] = at;
    at += strips[i].size();
  }
  for (Entry& entry : d.entries()) {
    if (entry.tag == kTagStripOffsets) entry.values = offsets;
  }
  std::vector<std::uint8_t> bytes = builder.Build();
  for (const auto& strip : strips) bytes.insert(bytes.end(), strip.begin(), strip.end());
  bytes.resize(bytes.size() - std::min(missing, bytes.size()));
  return bytes;
}

std::vector<std::uint8_t> Filled(std::size_t count, std::uint8_t value) {
  return std::vector<std::uint8_t>(count, value);
}

// A file that ends inside its strip data, under both conventions: uncompressed strips import
// what arrived (the rest as zero samples) or fail when a read delivers nothing; compressed
// strips fail as their read does.
TEST_F(ImportReadsTest, StripsRunningPastTheEndOfTheFileImportAlikeUnderBothConventions) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::int32_t result;
    std::vector<std::uint8_t> samples;  // the frame's grey samples when the import succeeds
  };
  std::vector<std::uint8_t> partial = PatternBytes(9);
  partial.resize(20, 0);
  std::vector<std::uint8_t> twoStrips = Filled(20, 0x31);
  twoStrips.resize(40, 0x57);
  const std::vector<std::uint8_t> cutInSecond(twoStrips.begin(), twoStrips.begin() + 29);
  std::vector<std::uint8_t> cutInSecondPadded = cutInSecond;
  cutInSecondPadded.resize(40, 0);
  const Case cases[] = {
      // One chunk: the read of the strip delivers 9 of its 20 bytes.
      {"uncompressed, 9 of 20 bytes", StripsAtTheEnd(4, 5, 5, 1, {PatternBytes(20)}, 11), 0,
       partial},
      // Two strips of 5 rows in one chunk; the second delivers 9 of 20 bytes.
      {"uncompressed, second strip cut",
       StripsAtTheEnd(4, 10, 5, 1, {Filled(20, 0x31), Filled(20, 0x57)}, 11), 0, cutInSecondPadded},
      // 20 rows: the first chunk of 16 ends in the cut read, the second chunk's read of the
      // rest of that strip delivers nothing and fails the import.
      {"uncompressed, second chunk finds nothing",
       StripsAtTheEnd(4, 20, 10, 1, {Filled(40, 0x31), Filled(40, 0x57)}, 31),
       1,
       {}},
      {"lzw, last strip cut",
       StripsAtTheEnd(4, 10, 5, 5, {EncodeLzw(Filled(20, 0x31)), EncodeLzw(Filled(20, 0x57))}, 2),
       1,
       {}},
      {"packbits, only strip cut",
       StripsAtTheEnd(4, 5, 5, 32773, {EncodePackBits(PatternBytes(20))}, 1),
       1,
       {}},
  };
  for (const Case& c : cases) {
    for (const ShortReads convention : kConventions) {
      SCOPED_TRACE(c.name + ", " + Name(convention));
      const Outcome outcome = ImportUnder(convention, c.bytes);
      EXPECT_EQ(outcome.result, c.result);
      if (c.result == 0) {
        EXPECT_EQ(outcome.image, ExpectedGrey8(c.samples));
      }
    }
  }
}

// Each read of the import cut to half its request, one at a time: the same result and the same
// frame under both conventions. An uncompressed import goes on with what arrived; a compressed
// strip that does not arrive whole fails the import.
TEST_F(ImportReadsTest, EveryReadCutShortImportsAlikeUnderBothConventions) {
  SimpleImageOptions grey;
  grey.width = 4;
  grey.height = 20;
  grey.rowsPerStrip = 3;
  SimpleImageOptions lzw = grey;
  lzw.compression = 5;
  lzw.rowsPerStrip = 8;
  for (std::uint32_t row = 0; row < lzw.height; row += lzw.rowsPerStrip) {
    const std::uint32_t rows = std::min(lzw.rowsPerStrip, lzw.height - row);
    lzw.strips.push_back(EncodeLzw(PatternBytes(std::size_t{lzw.width} * rows)));
  }
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::int32_t result;
  };
  const Case cases[] = {{"uncompressed", SimpleImage(grey), 0}, {"lzw", SimpleImage(lzw), 1}};
  for (const Case& c : cases) {
    const std::int64_t reads = CountReads(c.bytes);
    ASSERT_GE(reads, 3) << c.name;
    for (std::int64_t n = 1; n <= reads; ++n) {
      SCOPED_TRACE(c.name + ", read " + std::to_string(n) + " of " + std::to_string(reads));
      auto cut = [n] { Kavo::testing::CutNthRead(n); };
      const Outcome failing = ImportUnder(ShortReads::kFail, c.bytes, cut);
      const Outcome succeeding = ImportUnder(ShortReads::kSucceed, c.bytes, cut);
      EXPECT_EQ(failing.result, c.result);
      EXPECT_TRUE(failing == succeeding)
          << "results " << failing.result << " and " << succeeding.result;
    }
  }
}

// A compressed strip whose byte count is 0 decodes from no bytes: its rows are converted from
// cleared samples, wherever its offset points (inside the file, past its end, at the largest
// offset), and the strips around it import as they are.
TEST_F(ImportReadsTest, EmptyCompressedStripDecodesFromNoBytesWhereverItsOffsetPoints) {
  constexpr std::uint32_t kWidth = 8;
  constexpr std::uint32_t kRows = 3;  // per strip
  struct Scheme {
    const char* name;
    std::uint16_t compression;
    std::uint16_t bits, photometric;
    std::vector<std::uint8_t> strip;    // one strip of kRows rows, encoded
    std::vector<std::uint8_t> pixels;   // what one of its rows gives, bgra
    std::vector<std::uint8_t> cleared;  // what a row of zero samples gives
  };
  auto row8 = [](std::uint8_t v) {
    std::vector<std::uint8_t> row;
    for (std::uint32_t x = 0; x < kWidth; ++x) row.insert(row.end(), {v, v, v, 255});
    return row;
  };
  // Modified Huffman, white is zero: each row "white 0, black 8" (T.4 code words, padded).
  std::vector<std::uint8_t> huffman;
  for (std::uint32_t r = 0; r < kRows; ++r) {
    huffman.push_back(0x35);
    huffman.push_back(0x14);
  }
  const Scheme schemes[] = {
      {"lzw", 5, 8, 1, EncodeLzw(Filled(kWidth * kRows, 0x7C)), row8(0x7C), row8(0)},
      {"packbits", 32773, 8, 1, EncodePackBits(Filled(kWidth * kRows, 0x7C)), row8(0x7C), row8(0)},
      {"modified huffman", 2, 1, 0, huffman, row8(0), row8(255)},
  };
  struct Placement {
    const char* name;
    std::uint32_t offset;  // 0: where the builder puts it (inside the file)
  };
  const Placement placements[] = {{"inside the file", 0},
                                  {"past the end of the file", 0x00100000},
                                  {"at offset 0xFFFFFFFF", 0xFFFFFFFF}};
  for (const Scheme& s : schemes) {
    for (const Placement& p : placements) {
      for (const std::size_t empty : {std::size_t{1}, std::size_t{2}}) {  // middle, last
        for (const ShortReads convention : kConventions) {
          SCOPED_TRACE(std::string(s.name) + ", empty strip " + std::to_string(empty) + " " +
                       p.name + ", " + Name(convention));
          SimpleImageOptions options;
          options.width = kWidth;
          options.height = 3 * kRows;
          options.rowsPerStrip = kRows;
          options.compression = s.compression;
          options.bitsPerSample = s.bits;
          options.photometric = s.photometric;
          options.strips = {s.strip, s.strip, s.strip};
          options.strips[empty].clear();
          TiffBuilder builder = SimpleImageBuilder(options);
          if (p.offset != 0) {
            // The builder's layout: strips from offset 8 on, each on an even offset.
            std::vector<std::uint64_t> offsets;
            std::uint64_t at = 8;
            for (const auto& strip : options.strips) {
              offsets.push_back(at);
              at = (at + strip.size() + 1) / 2 * 2;
            }
            offsets[empty] = p.offset;
            for (Entry& entry : builder.directory(0).entries()) {
              if (entry.tag != kTagStripOffsets) continue;
              entry.autoFill = Entry::Auto::kNone;
              entry.values = offsets;
            }
          }
          const Outcome outcome = ImportUnder(convention, builder.Build());
          ASSERT_EQ(outcome.result, 0);
          std::vector<std::uint8_t> expected;
          for (std::size_t strip = 0; strip < 3; ++strip) {
            for (std::uint32_t r = 0; r < kRows; ++r) {
              const auto& row = strip == empty ? s.cleared : s.pixels;
              expected.insert(expected.end(), row.begin(), row.end());
            }
          }
          EXPECT_EQ(outcome.image, expected);
        }
      }
    }
  }
}

#if defined(CORVELLE_PIECE_SIZE_HOOK)
// Compressed strips read in pieces (the piece size set as test builds can): the first read of
// each strip after a seek to its offset and the next ones going on from there, as many as the
// strip's bytes need and no more once the decoder has ended; the frame the same at every piece
// size; and a strip whose pieces do not all arrive whole fails the import under both conventions,
// whichever read it is.
class ImportPiecesTest : public ImportReadsTest {
 protected:
  void TearDown() override { frame::testing::SetStripPieceBytes(0); }

  // Reads and seeks of one clean import of `bytes`, and its frame.
  struct Calls {
    std::int64_t reads = 0, seeks = 0;
    std::vector<std::uint8_t> image;
  };
  Calls ImportCounting(const std::vector<std::uint8_t>& bytes) {
    Calls calls;
    const Imported imported = Import(bytes, kBgra8, [&] {
      calls.reads = Kavo::testing::ReadCalls();
      calls.seeks = Kavo::testing::SeekCalls();
    });
    calls.reads = Kavo::testing::ReadCalls() - calls.reads;
    calls.seeks = Kavo::testing::SeekCalls() - calls.seeks;
    EXPECT_EQ(imported.result, 0);
    if (imported.result == 0 && imported.frame != nullptr) calls.image = FrameImage(imported.frame);
    host_.ClearCache();
    return calls;
  }
};

// Three 8 x 5 grey strips of each compression; `tail` bytes after each strip's data that its
// decoder never needs.
struct PieceScheme {
  const char* name;
  std::uint16_t compression, bits, photometric;
  std::vector<std::uint8_t> strip;
};
std::vector<PieceScheme> PieceSchemes(std::size_t tail) {
  std::vector<std::uint8_t> packBits = EncodePackBits(PatternBytes(40));
  // Modified Huffman rows "white 2, black 3, white 3" (T.4 code words, each row padded).
  std::vector<std::uint8_t> huffman;
  for (int r = 0; r < 5; ++r) huffman.insert(huffman.end(), {0x7A, 0x00});
  packBits.insert(packBits.end(), tail, 0x00);
  huffman.insert(huffman.end(), tail, 0xFF);
  return {{"packbits", 32773, 8, 1, packBits}, {"modified huffman", 2, 1, 0, huffman}};
}
std::vector<std::uint8_t> PieceImage(const PieceScheme& scheme) {
  SimpleImageOptions options;
  options.width = 8;
  options.height = 15;
  options.rowsPerStrip = 5;
  options.compression = scheme.compression;
  options.bitsPerSample = scheme.bits;
  options.photometric = scheme.photometric;
  options.strips = {scheme.strip, scheme.strip, scheme.strip};
  return SimpleImage(options);
}

TEST_F(ImportPiecesTest, StripsAreReadPieceByPieceAsTheDecoderAsks) {
  for (const std::size_t tail : {std::size_t{0}, std::size_t{30}}) {
    for (const PieceScheme& scheme : PieceSchemes(tail)) {
      const std::vector<std::uint8_t> bytes = PieceImage(scheme);
      const Calls whole = ImportCounting(bytes);
      EXPECT_EQ(whole.reads, 3) << scheme.name;  // one piece holds a strip
      EXPECT_EQ(whole.seeks, 3) << scheme.name;
      for (const std::size_t piece : {1, 2, 3, 7}) {
        SCOPED_TRACE(std::string(scheme.name) + ", " + std::to_string(tail) +
                     " bytes after each strip's data, pieces of " + std::to_string(piece));
        frame::testing::SetStripPieceBytes(piece);
        const Calls calls = ImportCounting(bytes);
        frame::testing::SetStripPieceBytes(0);
        EXPECT_EQ(calls.image, whole.image);
        EXPECT_EQ(calls.seeks, 3);  // one a strip: the reads of a strip go on from the last
        const std::int64_t all =
            3 * static_cast<std::int64_t>((scheme.strip.size() + piece - 1) / piece);
        if (tail == 0) {
          EXPECT_EQ(calls.reads, all);
        } else {
          // The decoder ends at the data's end: the tail is not read.
          const std::int64_t data =
              3 * static_cast<std::int64_t>((scheme.strip.size() - tail + piece - 1) / piece);
          EXPECT_GE(calls.reads, data);
          EXPECT_LT(calls.reads, all);
        }
      }
    }
  }
}

TEST_F(ImportPiecesTest, EveryPieceFailedOrCutShortFailsTheImportUnderBothConventions) {
  for (const PieceScheme& scheme : PieceSchemes(0)) {
    const std::vector<std::uint8_t> bytes = PieceImage(scheme);
    frame::testing::SetStripPieceBytes(3);
    const std::int64_t reads = ImportCounting(bytes).reads;
    ASSERT_GT(reads, 6);
    for (std::int64_t n = 1; n <= reads; ++n) {
      for (const ShortReads convention : kConventions) {
        SCOPED_TRACE(std::string(scheme.name) + ", read " + std::to_string(n) + ", " +
                     Name(convention));
        EXPECT_EQ(ImportUnder(convention, bytes, [n] { Kavo::testing::CutNthRead(n); }).result, 1);
        EXPECT_EQ(ImportUnder(convention, bytes, [n] { Kavo::testing::FailNthRead(n); }).result, 1);
        Kavo::testing::FailNthRead(0);
      }
    }
  }
}

// Predictor 2 on other than 8-bit samples fails the import, before any strip is read.
TEST_F(ImportPiecesTest, PredictorOnSixteenBitSamplesFailsBeforeTheFirstRead) {
  SimpleImageOptions options;
  options.width = 4;
  options.height = 4;
  options.bitsPerSample = 16;
  options.compression = 32773;
  options.predictor = 2;
  options.strips = {EncodePackBits(PatternBytes(32))};
  std::int64_t reads = 0;
  const Imported imported =
      Import(SimpleImage(options), kBgra8, [&] { reads = Kavo::testing::ReadCalls(); });
  reads = Kavo::testing::ReadCalls() - reads;
  EXPECT_EQ(imported.result, 1);
  EXPECT_EQ(reads, 0);
  host_.ClearCache();
}
#endif

}  // namespace
}  // namespace corvelle::testing
