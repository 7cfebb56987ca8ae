// Bounded memory: for uncompressed data, for strips of a fixed height and for compressed images in
// one strip, the plug-in's own heap during an import does not grow with the image height.
//
// This program replaces the global allocation functions to follow the live and peak bytes of the
// C++ heap. An import of a 256-pixel-wide image of 64 rows and one of 65534 rows (the tallest
// image a TIFF directory can give the importer: 65535 means "no ImageLength") must peak at the
// same plug-in heap once the host's frames are taken out: one chunk of file data or one piece of
// a strip, one band of decoded rows and the band frame, whatever the height.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "codecs/lzw_strip_decoder.h"
#include "fixture_kinds.h"
#include "frame/frame_import.h"
#include "pictura/pictura.h"
#include "support/tiff_builder.h"
#include "whole_cycle.h"

namespace {

std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gPeakBytes{0};

// Each block carries its size in a header as wide as the block's alignment.
void* Allocate(std::size_t size, std::size_t alignment) {
  const std::size_t header = alignment < 16 ? 16 : alignment;
  void* raw = nullptr;
#if defined(_WIN32)
  raw = _aligned_malloc(size + header, header);
#else
  if (posix_memalign(&raw, header, size + header) != 0) raw = nullptr;
#endif
  if (raw == nullptr) return nullptr;
  auto* block = static_cast<unsigned char*>(raw) + header;
  reinterpret_cast<std::size_t*>(block)[-1] = size;
  reinterpret_cast<std::size_t*>(block)[-2] = header;
  const std::int64_t live = gLiveBytes += static_cast<std::int64_t>(size);
  std::int64_t peak = gPeakBytes.load();
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
  return block;
}

void Release(void* pointer) noexcept {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer);
  const std::size_t size = reinterpret_cast<std::size_t*>(block)[-1];
  const std::size_t header = reinterpret_cast<std::size_t*>(block)[-2];
  gLiveBytes -= static_cast<std::int64_t>(size);
#if defined(_WIN32)
  _aligned_free(block - header);
#else
  std::free(block - header);
#endif
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* block = Allocate(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size, 16); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, 16); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 16); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 16);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

namespace corvelle::robust {
namespace {

constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kTallHeight = 65534;
constexpr std::uint32_t kShortHeight = 64;
// What the two imports' plug-in peaks may differ by: allocator noise, not a row buffer
// (one 256-pixel row is 1 KiB as "bgra"; the whole tall image is 16 MiB of file data).
constexpr std::int64_t kSlackBytes = 16 * 1024;

// Bytes that a host frame of this size takes from the heap counted here: the host's frames come
// from Pictura, which may or may not allocate through this program's operator new.
std::int64_t CountedFrameBytes(std::int32_t width, std::int32_t height, std::uint32_t format) {
  const std::int64_t before = gLiveBytes.load();
  VexlFrame* frame = vexlCreateFrame(width, height, format);
  const std::int64_t bytes = gLiveBytes.load() - before;
  vexlDispose(frame);
  return bytes;
}

struct Measurement {
  std::int64_t peakDuringImport = 0;  // above the live bytes before the import
  std::int64_t hostFrames = 0;        // of which the output and band frames
  std::int64_t pluginOwn() const { return peakDuringImport - hostFrames; }
};

Measurement MeasureImport(const std::vector<std::uint8_t>& file, std::uint32_t height,
                          std::uint32_t pixelFormat) {
  Measurement m;
  auto plugin = LinkedPlugin();
  host::SimulatedHost host;
  testing::TempFile temp(file);
  host::OpenedFile opened = host.OpenFile(*plugin, temp.Utf16Path());
  EXPECT_EQ(opened.result, 0);
  const std::int64_t before = gLiveBytes.load();
  gPeakBytes.store(before);
  EXPECT_EQ(host.ImportFrame(*plugin, opened.fileSlot, opened.record, pixelFormat).result, 0);
  m.peakDuringImport = gPeakBytes.load() - before;
  m.hostFrames = CountedFrameBytes(static_cast<std::int32_t>(kWidth),
                                   static_cast<std::int32_t>(height), pixelFormat) +
                 CountedFrameBytes(static_cast<std::int32_t>(kWidth), 32, pixelFormat);
  host.ClearCache();
  std::uint64_t slot = opened.fileSlot;
  host.DisposeFile(*plugin, &slot, opened.record);
  return m;
}

struct Kind {
  const char* name;
  std::uint16_t samples;
  std::uint16_t bits;
  std::uint16_t compression;
  std::uint32_t rowsPerStrip;  // 0: the whole image in one strip
  std::uint32_t pixelFormat;
};

class BoundedMemory : public ::testing::TestWithParam<Kind> {};

TEST_P(BoundedMemory, PluginHeapDoesNotGrowWithTheHeight) {
  const Kind& kind = GetParam();
  Measurement results[2];
  const std::uint32_t heights[2] = {kShortHeight, kTallHeight};
  for (int i = 0; i < 2; ++i) {
    testing::SimpleImageOptions o;
    o.width = kWidth;
    o.height = heights[i];
    o.samplesPerPixel = kind.samples;
    o.bitsPerSample = kind.bits;
    o.photometric = kind.samples == 1 ? 1 : 2;
    o.compression = kind.compression;
    o.rowsPerStrip = kind.rowsPerStrip;
    const std::vector<std::uint8_t> file =
        kind.compression == 1 ? testing::SimpleImage(o) : EncodedImage(o);
    results[i] = MeasureImport(file, heights[i], kind.pixelFormat);
    std::printf(
        "[ memory   ] %s %u x %u (file %zu bytes): peak %lld bytes during the import, "
        "host frames %lld, plug-in's own %lld\n",
        kind.name, kWidth, heights[i], file.size(),
        static_cast<long long>(results[i].peakDuringImport),
        static_cast<long long>(results[i].hostFrames),
        static_cast<long long>(results[i].pluginOwn()));
  }
  // A compressed strip is read a piece at a time, and a piece is no larger than the strip: the
  // short image's one strip may be smaller than a piece, the tall one's is not.
  const std::int64_t piece = kind.compression != 1 && kind.rowsPerStrip == 0
                                 ? static_cast<std::int64_t>(frame::kStripPieceBytes)
                                 : 0;
  EXPECT_LE(results[1].pluginOwn(), results[0].pluginOwn() + piece + kSlackBytes)
      << "the plug-in's heap grows with the image height";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BoundedMemory,
    ::testing::Values(
        Kind{"uncompressed_gray8_one_strip", 1, 8, 1, 0, kPixelFormatBgra8},
        Kind{"packbits_gray8_strips_of_16", 1, 8, 32773, 16, kPixelFormatBgra8},
        Kind{"lzw_bilevel_strips_of_32", 1, 1, 5, 32, kPixelFormatBgra8},
        // Compressed strips are read in pieces: one strip of the whole image is no larger.
        Kind{"packbits_gray8_one_strip", 1, 8, 32773, 0, kPixelFormatBgra8},
        Kind{"lzw_rgb8_one_strip", 3, 8, 5, 0, kPixelFormatBgra8}),
    [](const ::testing::TestParamInfo<Kind>& p) { return std::string(p.param.name); });

// Tiny files whose directory claims a huge amount of work: a strip byte count near 4 GiB, or a
// RowsPerStrip far beyond the image height on a very wide 64-bit-per-pixel image. The import
// must not size its buffers by the claim alone: a strip cannot hold more bytes than the file,
// and a strip cannot decode to more rows than the image has.
struct HugeClaim {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  std::uint16_t samples;
  std::uint16_t bits;
  std::uint16_t compression;
  std::uint32_t rowsPerStrip;
  std::uint32_t byteCount;  // 0: the true count of the strip written
  std::int32_t expected;    // the import's result
};

class TinyFileClaimingHugeWork : public ::testing::TestWithParam<HugeClaim> {};

TEST_P(TinyFileClaimingHugeWork, ImportsWithBoundedHeap) {
  const HugeClaim& c = GetParam();
  testing::SimpleImageOptions o;
  o.width = c.width;
  o.height = c.height;
  o.samplesPerPixel = c.samples;
  o.bitsPerSample = c.bits;
  o.photometric = c.samples == 1 ? 1 : 2;
  o.compression = c.compression;
  o.rowsPerStrip = c.rowsPerStrip;
  // A few bytes of strip data, whatever the compression: the decoders stop where it ends.
  o.strips = {{0x80, 0x00, 0x40, 0x10}};
  testing::TiffBuilder builder = testing::SimpleImageBuilder(o);
  for (testing::Entry& entry : builder.directory(0).entries()) {
    if (entry.tag == testing::kTagRowsPerStrip) {
      entry.type = testing::kLong;
      entry.values = {c.rowsPerStrip};
    }
    if (entry.tag == testing::kTagStripByteCounts && c.byteCount != 0) entry.rawValue = c.byteCount;
  }
  const std::vector<std::uint8_t> file = builder.Build();
  ASSERT_LT(file.size(), 1024u);

  auto plugin = LinkedPlugin();
  host::SimulatedHost host;
  testing::TempFile temp(file);
  host::OpenedFile opened = host.OpenFile(*plugin, temp.Utf16Path());
  ASSERT_EQ(opened.result, 0);
  std::uint32_t pixelFormat = 0;
  ASSERT_EQ(host.GetPixelFormat(*plugin, opened.record, 0, &pixelFormat), 0);
  const std::int64_t before = gLiveBytes.load();
  gPeakBytes.store(before);
  EXPECT_EQ(host.ImportFrame(*plugin, opened.fileSlot, opened.record, pixelFormat).result,
            c.expected);
  const std::int64_t peak = gPeakBytes.load() - before;
  // One band of decoded rows (at most 16 of the image's rows, each at most 65534 x 8 bytes
  // here), one piece of the strip (no more than the file's few bytes) and, for LZW, the
  // decoder's state (its bounded window and table): well under 4 MiB, against the gigabytes the
  // directory claims.
  const std::int64_t rowBytes = std::int64_t{c.width} * c.samples * c.bits / 8;
  const std::int64_t decoderBytes =
      c.compression == 5 ? static_cast<std::int64_t>(sizeof(codecs::LzwStripDecoder)) : 0;
  const std::int64_t bound =
      rowBytes * std::min<std::int64_t>({c.height, c.rowsPerStrip, 16}) + decoderBytes + 64 * 1024;
  std::printf("[ memory   ] %s: plug-in heap peak %lld bytes (bound %lld)\n", c.name,
              static_cast<long long>(peak), static_cast<long long>(bound));
  EXPECT_LE(peak, bound) << "the import sized a buffer by the directory's claim";
  host.ClearCache();
  std::uint64_t slot = opened.fileSlot;
  host.DisposeFile(*plugin, &slot, opened.record);
  EXPECT_EQ(host.LiveHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, TinyFileClaimingHugeWork,
    ::testing::Values(
        // The strip's bytes cannot be read in full: the import fails without reserving them.
        HugeClaim{"lzw_byte_count_4GiB", 8, 8, 1, 8, 5, 8, 0xFFFFFFF0u, 1},
        HugeClaim{"packbits_byte_count_2GiB", 8, 8, 1, 8, 32773, 8, 0x7FFFFFFFu, 1},
        HugeClaim{"huffman_byte_count_4GiB", 8, 8, 1, 1, 2, 8, 0xFFFFFFFFu, 1},
        // Uncompressed: the first 16-row chunk takes what the file still holds, the next read
        // gets nothing.
        HugeClaim{"uncompressed_byte_count_4GiB", 64, 64, 1, 8, 1, 64, 0xFFFFFFF0u, 1},
        // One row of 65534 RGBA 16-bit pixels in a strip that claims 65535 rows (34 GB).
        HugeClaim{"lzw_rows_per_strip_beyond_height", 65534, 1, 4, 16, 5, 65535, 0, 0},
        HugeClaim{"packbits_rows_per_strip_beyond_height", 65534, 1, 4, 16, 32773, 65535, 0, 0},
        HugeClaim{"huffman_rows_per_strip_beyond_height", 65534, 1, 1, 1, 2, 65535, 0, 0}),
    [](const ::testing::TestParamInfo<HugeClaim>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace corvelle::robust
