// Failures the parser meets on the way: every seek and read, every host allocation, and the
// handles it owns along the way (all released, the slot untouched).
#include <cstdlib>
#include <vector>

#include "parser_fixture.h"

namespace corvelle::testing {
namespace {

// A big-endian file that takes every read the parser makes: header, directory, BitsPerSample
// array, strip offsets and byte counts at offsets, a ColorMap read twice (all low bytes zero).
Bytes FileWithEveryRead() {
  TiffBuilder builder(ByteOrder::kBig);
  Directory& d = AddSize(builder.AddDirectory(), 4, 3);
  d.Add(kTagBitsPerSample, kShort, {8, 8, 8})
      .Add(kTagSamplesPerPixel, kShort, {3})
      .Add(kTagRowsPerStrip, kShort, {1})
      .SetStrips({Bytes(12, 1), Bytes(12, 2), Bytes(12, 3)})
      .AddStripOffsets(kLong)
      .AddStripByteCounts(kShort)
      .Add(kTagColorMap, kShort, std::vector<std::uint64_t>(768, 0x4400));
  return builder.Build();
}

TEST_F(ParserTest, EveryFailedReadOrSeekEndsWithFileReadFailed) {
  const TempFile file(FileWithEveryRead());
  const std::int64_t reads = Kavo::testing::ReadCalls();
  const std::int64_t seeks = Kavo::testing::SeekCalls();
  ASSERT_EQ(ParsePath(file.path()).result, kImportOk);
  const std::int64_t readCount = Kavo::testing::ReadCalls() - reads;
  const std::int64_t seekCount = Kavo::testing::SeekCalls() - seeks;
  // Header, count, entries, bits, offsets, counts, map twice.
  ASSERT_GE(readCount, 8);
  ASSERT_EQ(seekCount, 7);  // header, directory, bits, offsets, counts, map twice
  for (std::int64_t n = 1; n <= readCount; ++n) {
    SCOPED_TRACE(::testing::Message() << "read " << n);
    Kavo::testing::FailNthRead(n);
    EXPECT_EQ(ParsePath(file.path()).result, kImportFileReadFailed);
    Kavo::testing::FailNthRead(0);
  }
  for (std::int64_t n = 1; n <= seekCount; ++n) {
    SCOPED_TRACE(::testing::Message() << "seek " << n);
    Kavo::testing::FailNthSeek(n);
    EXPECT_EQ(ParsePath(file.path()).result, kImportFileReadFailed);
    Kavo::testing::FailNthSeek(0);
  }
}

// A read that delivers only part of what it asked for fails the parse, whether the file object
// reports it as a failure or as a success with the short count: without that, the bytes that
// never arrived would be taken for offsets, counts and palette entries.
TEST_F(ParserTest, EveryReadCutShortEndsWithFileReadFailedUnderEitherConvention) {
  const TempFile file(FileWithEveryRead());
  const std::int64_t reads = Kavo::testing::ReadCalls();
  ASSERT_EQ(ParsePath(file.path()).result, kImportOk);
  const std::int64_t readCount = Kavo::testing::ReadCalls() - reads;
  for (const ShortReads convention : kBothShortReadConventions) {
    Kavo::testing::SetShortReads(convention);
    for (std::int64_t n = 1; n <= readCount; ++n) {
      SCOPED_TRACE(::testing::Message()
                   << "read " << n << " cut, short reads " << ShortReadsName(convention));
      Kavo::testing::CutNthRead(n);
      EXPECT_EQ(ParsePath(file.path()).result, kImportFileReadFailed);
      Kavo::testing::CutNthRead(0);
    }
  }
}

TEST_F(ParserTest, FailedHostAllocationGivesOkWithoutARecord) {
  // One strip: one handle. Five strips: the 808-byte handle and the larger one.
  SimpleImageOptions one;
  SimpleImageOptions five;
  five.height = 5;
  five.rowsPerStrip = 1;
  for (const auto& [options, allocations] : {std::pair{one, 1}, std::pair{five, 2}}) {
    const TempFile file(SimpleImage(options));
    const std::int64_t before = host_.HandleAllocations();
    ASSERT_EQ(ParsePath(file.path()).result, kImportOk);
    ASSERT_EQ(host_.HandleAllocations() - before, allocations);
    for (int n = 1; n <= allocations; ++n) {
      SCOPED_TRACE(::testing::Message() << allocations << " allocations, failing " << n);
      host_.FailNthAllocation(n);
      const ParseOutcome out = ParsePath(file.path());
      EXPECT_EQ(out.result, kImportOk);
      EXPECT_FALSE(out.hasRecord);
      EXPECT_EQ(host_.LiveHandles(), 0);
    }
  }
}

TEST_F(ParserTest, MissingMemoryCallbacksGiveOkWithoutARecord) {
  const TempFile file(SimpleImage({}));
  const boundary::MemoryCallbacks none;
  const ParseOutcome out = ParsePath(file.path(), true, &none);
  EXPECT_EQ(out.result, kImportOk);
  EXPECT_FALSE(out.hasRecord);
}

// A host allocator of its own that keeps what every block held when it was disposed of.
struct RecordingHost {
  struct Block {
    std::size_t size;
    Bytes bytesAtDisposal;
    bool disposed = false;
  };
  static inline std::vector<Block> blocks;
  static inline std::vector<void**> handles;

  static void** Allocate(std::size_t size) {
    auto** slot = new void*(std::malloc(size));
    std::memset(*slot, 0xC3, size);
    blocks.push_back({size, {}});
    handles.push_back(slot);
    return slot;
  }
  static void Dispose(void** handle) {
    for (std::size_t i = 0; i < handles.size(); ++i) {
      if (handles[i] != handle) continue;
      const auto* bytes = static_cast<const std::uint8_t*>(*handle);
      blocks[i].bytesAtDisposal.assign(bytes, bytes + blocks[i].size);
      blocks[i].disposed = true;
      std::free(*handle);
      delete handle;
      handles[i] = nullptr;
    }
  }
};

TEST_F(ParserTest, FiveStripsMoveTheRecordToA840ByteBlockWithTheSameHead) {
  SimpleImageOptions o;
  o.height = 5;
  o.rowsPerStrip = 1;
  const TempFile file(SimpleImage(o));
  RecordingHost::blocks.clear();
  RecordingHost::handles.clear();
  boundary::MemoryCallbacks recording;
  recording.allocate = &RecordingHost::Allocate;
  recording.dispose = &RecordingHost::Dispose;

  Kavo::File kavoFile;
  ASSERT_TRUE(OpenForReading(kavoFile, file.path()));
  boundary::Handle slot = nullptr;
  ASSERT_EQ(tiff::ParseTiffFile(&kavoFile, &slot, true, recording), kImportOk);
  ASSERT_EQ(RecordingHost::blocks.size(), 2u);
  EXPECT_EQ(RecordingHost::blocks[0].size, 808u);
  EXPECT_TRUE(RecordingHost::blocks[0].disposed);
  EXPECT_EQ(RecordingHost::blocks[1].size, 840u);
  ASSERT_EQ(slot, RecordingHost::handles[1]);

  const auto* moved = static_cast<const std::uint8_t*>(*slot);
  const Bytes& first = RecordingHost::blocks[0].bytesAtDisposal;
  EXPECT_EQ(Bytes(moved, moved + 800), Bytes(first.begin(), first.begin() + 800));
  for (std::size_t i = 808; i < 840; i += 8) {
    EXPECT_NE(moved[i + 4], 0xC3) << "strip entry at " << i << " not written";
  }
  RecordingHost::Dispose(slot);
}

TEST_F(ParserTest, HostileCountsInATinyFileFailWithoutAHugeAllocation) {
  // Each is a few dozen bytes; the counts would ask for gigabytes if taken at their word.
  auto tiny = [](auto&& fill) {
    TiffBuilder builder;
    fill(AddSize(builder.AddDirectory()));
    return builder.Build();
  };
  const std::pair<Bytes, ImportResult> cases[] = {
      {tiny([](Directory& d) { d.SetEntryCount(65535); }), kImportFileReadFailed},
      {tiny([](Directory& d) { d.Raw(kTagStripOffsets, kLong, 0xFFFFFFFF, 8); }), kImportBadFormat},
      {tiny([](Directory& d) { d.Raw(kTagStripByteCounts, kLong, 32767, 8); }),
       kImportFileReadFailed},
      {tiny([](Directory& d) { d.Raw(kTagColorMap, kShort, 0xFFFFFFFF, 8); }),
       kImportFileReadFailed},
      {tiny([](Directory& d) { d.Raw(kTagBitsPerSample, kShort, 0xFFFFFFFF, 8); }),
       kImportBadFormat},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_LT(bytes.size(), 100u);
    EXPECT_EQ(Parse(bytes).result, expected);
  }
}

}  // namespace
}  // namespace corvelle::testing
