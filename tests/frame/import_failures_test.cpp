// Selector 47 when something fails or the file holds less than it claims: each failure gives
// its result code and releases the band frame and buffers (the fixture checks handles, frames
// and open files after every test), and short data never shows stale or foreign rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/frame_buffers.h"
#include "import_fixture.h"
#include "kavo/kavo.h"
#include "support/strip_encoders.h"

namespace corvelle::testing {
namespace {

std::vector<std::uint8_t> Grey(std::uint32_t width, std::uint32_t height,
                               std::uint32_t rowsPerStrip = 0) {
  SimpleImageOptions options;
  options.width = width;
  options.height = height;
  options.rowsPerStrip = rowsPerStrip;
  return SimpleImage(options);
}

std::vector<std::uint8_t> LzwGrey(std::uint32_t width, std::uint32_t height,
                                  std::uint32_t rowsPerStrip, std::uint16_t predictor = 1) {
  SimpleImageOptions options;
  options.predictor = predictor;
  options.width = width;
  options.height = height;
  options.compression = 5;
  options.rowsPerStrip = rowsPerStrip;
  const std::vector<std::uint8_t> image = PatternBytes(std::size_t{width} * height);
  for (std::size_t start = 0; start < image.size(); start += std::size_t{width} * rowsPerStrip) {
    const std::size_t end = std::min(image.size(), start + std::size_t{width} * rowsPerStrip);
    options.strips.push_back(
        EncodeLzw(std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(start),
                                            image.begin() + static_cast<std::ptrdiff_t>(end))));
  }
  return SimpleImage(options);
}

TEST_F(FrameImportTest, NoRecordIsASetupFailure) {
  const host::ImportedFrame imported = host_.ImportFrame(plugin(), 0, nullptr, kBgra8);
  EXPECT_EQ(imported.result, 5);
  EXPECT_EQ(imported.frame, nullptr);
  EXPECT_EQ(host_.FrameCreations(), 0);
}

struct CreationFault {
  std::string name;
  std::int64_t nth;  // 1: the output frame, 2: the band frame
  std::int32_t result;
  bool nullFrame;
  std::int32_t expected;
  bool outputKept;  // whether the host holds an (uncached) output frame afterwards
};

void PrintTo(const CreationFault& fault, std::ostream* out) { *out << fault.name; }

class FrameCreationFaults : public FrameImportTest,
                            public ::testing::WithParamInterface<CreationFault> {};

TEST_P(FrameCreationFaults, GiveTheirCodes) {
  const CreationFault& fault = GetParam();
  const Imported imported = Import(Grey(4, 4), kBgra8, [&] {
    host_.FailNthFrameCreation(fault.nth, fault.result, fault.nullFrame);
  });
  EXPECT_EQ(imported.result, fault.expected);
  EXPECT_TRUE(imported.cache.empty());
  EXPECT_TRUE(imported.copies.empty());
  EXPECT_EQ(host_.uncachedFrames().size(), fault.outputKept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FrameCreationFaults,
    ::testing::Values(CreationFault{"OutputFails", 1, -1, false, 5, false},
                      // A creation that reports success (or a positive code) but leaves no frame in
                      // the host's slot has created nothing either.
                      CreationFault{"OutputPositiveWithoutFrame", 1, 3, false, 5, false},
                      CreationFault{"OutputNull", 1, 0, true, 5, false},
                      CreationFault{"BandFails", 2, -1, false, 4, true},
                      CreationFault{"BandPositive", 2, 7, false, 4, true},
                      CreationFault{"BandNull", 2, 0, true, 1, true}),
    [](const ::testing::TestParamInfo<CreationFault>& param) { return param.param.name; });

// Every buffer the import allocates: the chunk (uncompressed), or the LZW decoder and the strip's
// piece, and with the predictor the band of decoded rows (without it the decoder lends its rows).
TEST_F(FrameImportTest, BufferAllocationFailuresAreImportFailures) {
  struct Fixture {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::int64_t buffers;
  };
  const std::vector<Fixture> fixtures = {{"uncompressed", Grey(4, 20, 3), 1},
                                         {"lzw", LzwGrey(4, 20, 8), 2},
                                         {"lzw predictor", LzwGrey(4, 20, 8, 2), 3}};
  for (const Fixture& fixture : fixtures) {
    for (std::int64_t nth = 1; nth <= fixture.buffers; ++nth) {
      SCOPED_TRACE(fixture.name + ", buffer " + std::to_string(nth));
      const Imported imported =
          Import(fixture.bytes, kBgra8, [&] { frame::testing::FailNthBufferAllocation(nth); });
      EXPECT_EQ(imported.result, 1);
      EXPECT_TRUE(imported.cache.empty());
      EXPECT_EQ(host_.uncachedFrames().size(), 1u);
      host_.ClearCache();
    }
    // With the allocation failure one past the buffers, nothing fails.
    const Imported imported = Import(fixture.bytes, kBgra8, [&] {
      frame::testing::FailNthBufferAllocation(fixture.buffers + 1);
    });
    EXPECT_EQ(imported.result, 0) << fixture.name;
    host_.ClearCache();
  }
}

// Seeks and reads during the import: each strip's first read starts with a seek; with several
// strips the later ones fail the same way.
TEST_F(FrameImportTest, SeekAndReadFailuresAreImportFailures) {
  struct Fault {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool seek;
    std::int64_t nth;
  };
  const std::vector<Fault> faults = {
      {"uncompressed first seek", Grey(4, 20, 3), true, 1},
      {"uncompressed third seek", Grey(4, 20, 3), true, 3},
      {"uncompressed first read", Grey(4, 20, 3), false, 1},
      {"uncompressed fifth read", Grey(4, 20, 3), false, 5},
      {"lzw first seek", LzwGrey(4, 20, 8), true, 1},
      {"lzw second seek", LzwGrey(4, 20, 8), true, 2},
      {"lzw first read", LzwGrey(4, 20, 8), false, 1},
      {"lzw third read", LzwGrey(4, 20, 8), false, 3},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    const Imported imported = Import(fault.bytes, kBgra8, [&] {
      if (fault.seek) {
        Kavo::testing::FailNthSeek(fault.nth);
      } else {
        Kavo::testing::FailNthRead(fault.nth);
      }
    });
    EXPECT_EQ(imported.result, 1);
    EXPECT_TRUE(imported.cache.empty());
    host_.ClearCache();
  }
}

// After a close the host's slot holds -1 (0 before any open); either value passed on as the
// file object fails like an unreadable file, releasing the band frame and buffers.
TEST_F(FrameImportTest, ImportWithoutAnOpenFileFails) {
  const TempFile file(Grey(4, 3));
  const host::OpenedFile opened = host_.OpenFile(plugin(), file.Utf16Path());
  ASSERT_EQ(opened.result, 0);
  std::uint64_t slot = opened.fileSlot;
  ASSERT_EQ(host_.CloseFile(plugin(), &slot), 0);
  ASSERT_EQ(slot, ~std::uint64_t{0});
  for (const std::uint64_t closed : {slot, std::uint64_t{0}}) {
    const host::ImportedFrame imported = host_.ImportFrame(plugin(), closed, opened.record, kBgra8);
    EXPECT_EQ(imported.result, 1);
    EXPECT_TRUE(host_.cache().empty());
  }
  host_.ClearCache();
  EXPECT_EQ(host_.DisposeFile(plugin(), &slot, opened.record), 0);
}

// Predictor 2 is undone for 8-bit samples only; on any other depth the import fails.
TEST_F(FrameImportTest, PredictorOnOtherThanEightBitSamplesFails) {
  struct Case {
    std::string name;
    std::uint16_t compression, bits, samples, photometric;
  };
  for (const Case& c : {Case{"1-bit Modified Huffman", 2, 1, 1, 0}, Case{"16-bit LZW", 5, 16, 3, 2},
                        Case{"16-bit PackBits", 32773, 16, 1, 1}, Case{"1-bit LZW", 5, 1, 1, 1}}) {
    SCOPED_TRACE(c.name);
    SimpleImageOptions options;
    options.width = 8;
    options.height = 2;
    options.compression = c.compression;
    options.bitsPerSample = c.bits;
    options.samplesPerPixel = c.samples;
    options.photometric = c.photometric;
    options.predictor = 2;
    options.strips = {c.compression == 5 ? EncodeLzw({0, 0, 0})
                                         : std::vector<std::uint8_t>{0x00, 0x00}};
    const Imported imported = Import(SimpleImage(options), c.bits == 16 ? kBgra16 : kBgra8);
    EXPECT_EQ(imported.result, 1);
    EXPECT_TRUE(imported.cache.empty());
    host_.ClearCache();
  }
}

// An uncompressed strip whose data runs past the end of the file: the read delivers part of its
// request and fails; the rows that arrived are imported, the rest come out as zero samples.
TEST_F(FrameImportTest, ShortUncompressedStripImportsWhatArrived) {
  constexpr std::uint32_t kWidth = 4;
  constexpr std::uint32_t kHeight = 5;
  const std::vector<std::uint8_t> strip = PatternBytes(kWidth * kHeight);
  // The strip is the last thing in the file and only its first 9 bytes are there.
  TiffBuilder builder;
  Directory& d = builder.AddDirectory();
  d.Add(kTagImageWidth, kShort, {kWidth}).Add(kTagImageLength, kShort, {kHeight});
  d.Add(kTagBitsPerSample, kShort, {8}).Add(kTagCompression, kShort, {1});
  d.Add(kTagPhotometric, kShort, {1});
  d.Add(kTagStripOffsets, kLong, {0});  // patched below
  d.Add(kTagRowsPerStrip, kShort, {kHeight}).Add(kTagStripByteCounts, kLong, {kWidth * kHeight});
  std::vector<std::uint8_t> bytes = builder.Build();
  const auto offset = static_cast<std::uint32_t>(bytes.size());
  d.entries()[5].values = {offset};
  bytes = builder.Build();
  bytes.insert(bytes.end(), strip.begin(), strip.begin() + 9);

  const Imported imported = Import(bytes, kBgra8);
  ASSERT_EQ(imported.result, 0);
  std::vector<std::uint8_t> samples(kWidth * kHeight, 0);
  std::copy(strip.begin(), strip.begin() + 9, samples.begin());
  EXPECT_EQ(FrameImage(imported.frame), ExpectedGrey8(samples));
}

// Strips whose byte counts hold fewer rows than the image: the chunk after the last data is
// converted from cleared bytes, never from the rows of the chunk before it.
TEST_F(FrameImportTest, UncompressedStripsRunningOutNeverRepeatEarlierRows) {
  constexpr std::uint32_t kWidth = 3;
  SimpleImageOptions options;
  options.width = kWidth;
  options.height = 40;
  options.rowsPerStrip = 10;
  // Two strips of 10 rows each for an image of 40 rows.
  options.strips = {PatternBytes(kWidth * 10), PatternBytes(kWidth * 20)};
  options.strips[1].erase(options.strips[1].begin(), options.strips[1].begin() + kWidth * 10);
  const Imported imported = Import(SimpleImage(options), kBgra8);
  ASSERT_EQ(imported.result, 0);
  std::vector<std::uint8_t> samples = PatternBytes(kWidth * 20);
  samples.resize(kWidth * 40, 0);
  EXPECT_EQ(FrameImage(imported.frame), ExpectedGrey8(samples));
}

// A compressed file with fewer strips than its rows need: the strips' rows are imported, the
// table is not read past its end, and the other rows stay as the host created them.
TEST_F(FrameImportTest, CompressedStripsHoldingFewerRowsThanTheImage) {
  constexpr std::uint32_t kWidth = 5;
  SimpleImageOptions options;
  options.width = kWidth;
  options.height = 30;
  options.rowsPerStrip = 8;
  options.compression = 5;
  const std::vector<std::uint8_t> first = PatternBytes(kWidth * 8);
  std::vector<std::uint8_t> second(kWidth * 8, 0x7C);
  options.strips = {EncodeLzw(first), EncodeLzw(second)};
  const Imported imported = Import(SimpleImage(options), kBgra8);
  ASSERT_EQ(imported.result, 0);
  std::vector<std::uint8_t> samples = first;
  samples.insert(samples.end(), second.begin(), second.end());
  std::vector<std::uint8_t> expected = ExpectedGrey8(samples);
  expected.resize(std::size_t{kWidth} * 30 * 4, 0);  // the host's cleared frame
  EXPECT_EQ(FrameImage(imported.frame), expected);
  ASSERT_EQ(imported.cache.size(), 1u);
}

// A compressed strip that ends early decodes what it holds; its remaining rows are zero samples,
// not the rows the strip before it left in the decode buffer.
TEST_F(FrameImportTest, TruncatedCompressedStripNeverShowsThePreviousStrip) {
  constexpr std::uint32_t kWidth = 4;
  for (const std::uint16_t compression : {std::uint16_t{5}, std::uint16_t{32773}}) {
    SCOPED_TRACE("compression " + std::to_string(compression));
    SimpleImageOptions options;
    options.width = kWidth;
    options.height = 8;
    options.rowsPerStrip = 4;
    options.compression = compression;
    const std::vector<std::uint8_t> first(kWidth * 4, 0xC8);
    // The second strip holds one row of data where four are expected.
    const std::vector<std::uint8_t> second(kWidth, 0x11);
    const auto encode = compression == 5 ? EncodeLzw : EncodePackBits;
    options.strips = {encode(first), encode(second)};
    const Imported imported = Import(SimpleImage(options), kBgra8);
    ASSERT_EQ(imported.result, 0);
    std::vector<std::uint8_t> samples = first;
    samples.insert(samples.end(), second.begin(), second.end());
    samples.resize(kWidth * 8, 0);
    EXPECT_EQ(FrameImage(imported.frame), ExpectedGrey8(samples));
    host_.ClearCache();
  }
}

// An LZW strip taller than a band whose data ends early (an end-of-information code after a
// few rows) is decoded a band at a time; the rows the decoder never reached are zero samples,
// not what the decode buffer held (bands slid to its start, or bytes as the heap gave them).
TEST_F(FrameImportTest, LzwStripTallerThanABandEndingEarlyShowsZeroRows) {
  constexpr std::uint32_t kWidth = 8;
  constexpr std::uint32_t kHeight = 40;
  for (const std::uint16_t predictor : {std::uint16_t{1}, std::uint16_t{2}}) {
    SCOPED_TRACE("predictor " + std::to_string(predictor));
    const std::vector<std::uint8_t> held = PatternBytes(kWidth * 3);
    SimpleImageOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.compression = 5;
    options.predictor = predictor;
    options.strips = {
        EncodeLzw(predictor == 2 ? ApplyHorizontalDifferencing(held, kWidth, 1) : held)};
    const Imported imported = Import(SimpleImage(options), kBgra8);
    ASSERT_EQ(imported.result, 0);
    std::vector<std::uint8_t> samples = held;
    samples.resize(std::size_t{kWidth} * kHeight, 0);
    EXPECT_EQ(FrameImage(imported.frame), ExpectedGrey8(samples));
    host_.ClearCache();
  }
}

// A strip that claims far more bytes than the file holds fails as its read would, without the
// import first allocating for the claimed size; a strip beginning past the end of the file fails
// in the same way.
TEST_F(FrameImportTest, CompressedStripBeyondTheFileFails) {
  for (const bool hugeCount : {true, false}) {
    SCOPED_TRACE(hugeCount ? "huge byte count" : "offset past the end");
    SimpleImageOptions options;
    options.width = 4;
    options.height = 4;
    options.compression = 32773;
    options.strips = {EncodePackBits(PatternBytes(16))};
    TiffBuilder builder = SimpleImageBuilder(options);
    for (Entry& entry : builder.directory(0).entries()) {
      if (hugeCount && entry.tag == kTagStripByteCounts) {
        entry.autoFill = Entry::Auto::kNone;
        entry.values = {0xFFFFFF00u};
      }
      if (!hugeCount && entry.tag == kTagStripOffsets) {
        entry.autoFill = Entry::Auto::kNone;
        entry.values = {0x00FFFFF0u};
      }
    }
    const Imported imported = Import(builder.Build(), kBgra8);
    EXPECT_EQ(imported.result, 1);
    EXPECT_TRUE(imported.cache.empty());
    host_.ClearCache();
  }
}

}  // namespace
}  // namespace corvelle::testing
