// Selector 47: creates the output and band frames, reads and decodes the strips, converts them in
// bands of at most 16 rows and copies each band into its place in the output frame.
#include "frame/frame_import.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "boundary/host_block.h"
#include "codecs/codecs.h"
#include "frame/band_target.h"
#include "frame/conversion_plan.h"
#include "frame/frame_buffers.h"
#include "frame/frame_suites.h"
#include "frame/strip_reader.h"
#include "kavo/kavo.h"
#include "pictura/pictura.h"
#include "ristra/ristra.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::frame {

namespace {

// The frame request record (param2) and the frame-format record it points to.
constexpr std::size_t kRequestRecordHandle = 0;
constexpr std::size_t kRequestFrameFormat = 20;
constexpr std::size_t kRequestOutputFrameSlot = 36;
constexpr std::size_t kFrameFormatPixelFormat = 8;

// Arguments of the creator suite's function that go to the host unchanged.
constexpr std::int32_t kCreateKind = 2;
constexpr std::int32_t kCreateA = 0;
constexpr std::int32_t kCreateB = 1;
constexpr std::int32_t kCreateC = 1;

// The band frame is 32 rows high; a band of n <= 16 rows is converted into memory rows 16 to
// 16 + n - 1, which (rows being bottom-up) are the band frame's image rows 16 - n to 15.
constexpr std::int32_t kBandFrameRows = 32;
constexpr std::uint32_t kBandRows = 16;

struct FrameDisposer {
  void operator()(VexlFrame* frame) const { vexlDispose(frame); }
};
using OwnedFrame = std::unique_ptr<VexlFrame, FrameDisposer>;

// Converts bands of rows and copies them into the output frame, top to bottom.
class BandWriter {
 public:
  BandWriter(const tiff::TiffImageRecord& record, std::uint32_t pixelFormat, VexlFrame* band,
             BandTarget target, VexlFrame* output)
      : record_(record),
        plan_(record, pixelFormat == VEXL_PIXEL_FORMAT_BGRA8 ? TargetFormat::kBgra8
                                                             : TargetFormat::kBgra16),
        band_(band),
        target_(target),
        output_(output) {}

  [[nodiscard]] bool Done() const { return rowsDone_ >= record_.height; }
  [[nodiscard]] std::uint32_t RowsLeft() const { return record_.height - rowsDone_; }

  // The band loop over a chunk of `chunkRows` rows, `record.rowBytes` apart: bands of up to 16
  // rows, never past the image's last row. Reads at most min(chunkRows, rows left) rows.
  void PutChunk(const std::uint8_t* chunk, std::uint32_t chunkRows) {
    std::uint32_t r = 0;
    while (r < chunkRows && !Done()) {
      const std::uint32_t n = std::min({kBandRows, chunkRows - r, RowsLeft()});
      PutBand(chunk + std::size_t{r} * record_.rowBytes, n);
      r += n;
    }
  }

  // A band of n rows put together a part at a time: ConvertPart for each part (the band's rows
  // [first, first + rows), `record.rowBytes` apart at `source`), then CopyBand(n).
  void ConvertPart(const std::uint8_t* source, std::uint32_t first, std::uint32_t rows,
                   std::uint32_t n) {
    if (target_.start == nullptr) return;
    // The part's last row lands where the band's row first + rows - 1 does (BandRow).
    const BandTarget part{
        target_.start + static_cast<std::ptrdiff_t>(n - first - rows) * target_.rowBytes,
        target_.rowBytes};
    plan_.Convert(source, rows, part);
  }

  // Copies the band's n converted rows into the output frame, below the rows done.
  void CopyBand(std::uint32_t n) {
    const std::int32_t width = record_.width;
    const std::int32_t height = record_.height;
    const auto top = static_cast<std::int32_t>(rowsDone_);
    VexlRect rect{0, top, width, top + static_cast<std::int32_t>(n)};
    const VexlRect image{0, 0, width, height};
    MapRect(&rect, &image, &image);
    const VexlPoint origin{0, static_cast<std::int32_t>(kBandRows - n)};
    vexlStraightCopyRect(band_, origin, output_, &rect);
    rowsDone_ += n;
  }

 private:
  void PutBand(const std::uint8_t* source, std::uint32_t n) {
    ConvertPart(source, 0, n, n);
    CopyBand(n);
  }

  const tiff::TiffImageRecord& record_;
  const ConversionPlan plan_;  // made once for the import
  VexlFrame* band_;
  BandTarget target_;
  VexlFrame* output_;
  std::uint32_t rowsDone_ = 0;
};

// Uncompressed data: 16-row chunks filled across strip boundaries.
ImportResult ImportUncompressed(Kavo::File* file, const StripTable& strips,
                                const tiff::TiffImageRecord& record, BandWriter& writer) {
  const std::size_t chunkBytes = std::size_t{kBandRows} * record.rowBytes;
  // FillChunk clears whatever its reads did not deliver.
  Buffer chunk = AllocateUninitialised(chunkBytes);
  if (chunk == nullptr) return kImportFailed;
  UncompressedReader reader(file, strips);
  while (!writer.Done()) {
    if (reader.FillChunk(chunk.get(), chunkBytes) != ReadStatus::kOk) return kImportFailed;
    writer.PutChunk(chunk.get(), kBandRows);
  }
  return kImportOk;
}

template <typename T>
T ClampCount(std::size_t count) {
  return static_cast<T>(std::min<std::size_t>(count, std::numeric_limits<T>::max()));
}

// Compressed data: strip by strip into a decode buffer of min(rowsPerStrip, height) rows, or for
// PackBits without a predictor band by band into one of at most 16 rows (below). LZW strips
// taller than a band are decoded into the strip's buffer a piece at a time, each band predicted
// and converted once its rows are decoded (below).
//
// No byte is paid for twice: the read and decode buffers are not cleared when they are
// allocated (for a one-strip image each holds about the whole image). A strip is read whole or
// fails the import, and the decoders never read at or past the bytes it delivered; after each
// decode the bytes of the strip's rows that the decoder did not write are cleared, so a strip
// that ends early shows empty rows, never the rows of the strip before nor undefined bytes.
// Modified Huffman writes only black bits and gets its rows cleared first.
ImportResult ImportCompressed(Kavo::File* file, const StripTable& strips,
                              const tiff::TiffImageRecord& record, BandWriter& writer) {
  // A strip cannot hold more bytes than the file, so a huge byte count in a small file does not
  // make us allocate for it; such a strip fails when it is read.
  const std::uint64_t fileSize = file != nullptr ? file->SizeOnDisk() : 0;
  std::uint64_t largestStrip = 0;
  for (std::int32_t i = 0; i < strips.count(); ++i) {
    largestStrip = std::max<std::uint64_t>(largestStrip, strips.At(i).byteCount);
  }
  const auto readBytes = static_cast<std::size_t>(std::min(largestStrip, fileSize));
  // PackBits restarts anywhere from a cursor, so without a predictor (which runs over the
  // strip's rows as one block) a strip is decoded one row at a time, each row converted into its
  // band while it is still in the first-level cache: for a one-strip image the decoded image
  // would otherwise be written out to memory whole and read back, and a band's worth of decoded
  // rows (184 KB at 4K RGB8) would be written to the second-level cache and read back from it
  // (its A/B figures are in docs/performance.md).
  const bool byRow = record.compression == tiff::kCompressionPackBits && record.predictor == 1;
  const std::size_t decodeRows =
      std::min<std::size_t>({record.rowsPerStrip, record.height, byRow ? 1u : ~0u});
  const std::size_t decodeBytes = std::size_t{record.rowBytes} * decodeRows;

  Buffer input = AllocateUninitialised(readBytes);
  Buffer decoded = AllocateUninitialised(decodeBytes);
  Buffer lzwScratch;
  if (record.compression == tiff::kCompressionLzw) {
    lzwScratch = AllocateZeroed(codecs::kLzwScratchBytes);
  }
  if (input == nullptr || decoded == nullptr ||
      (record.compression == tiff::kCompressionLzw && lzwScratch == nullptr)) {
    return kImportFailed;
  }

  const std::size_t pixelSamples =
      std::size_t{record.width} * (record.planarConfiguration == 1 ? record.samplesPerPixel : 1);
  const std::uint32_t predictorChannels =
      record.planarConfiguration == 1 ? record.samplesPerPixel : 1u;
  const bool predict8 = record.predictor == 2 && record.bitsPerSample == 8;
  // An LZW strip is decoded in pieces where the predictor, if any, walks the strip's own rows.
  // Strings copy from the output decoded before them, so a band may be predicted in place only
  // when the decoder will not read it again: after a clear code that comes past the band's end.
  // Photographs clear every few kilobytes; a strip that never clears decodes whole first.
  const bool lzwPieces = record.compression == tiff::kCompressionLzw &&
                         (record.predictor == 1 || (predict8 && pixelSamples == record.rowBytes));
  const codecs::LzwPause lzwPause =
      predict8 ? codecs::LzwPause::kAtClear : codecs::LzwPause::kAtCount;

  // When the strips hold fewer rows than the image, the rows they hold are imported and the
  // rest of the output frame stays as the host created it.
  for (std::int32_t i = 0; i < strips.count() && !writer.Done(); ++i) {
    std::uint32_t inputCount = 0;
    if (ReadWholeStrip(file, strips.At(i), fileSize, input.get(), &inputCount) != ReadStatus::kOk) {
      return kImportFailed;
    }
    const std::uint32_t n = std::min<std::uint32_t>(record.rowsPerStrip, writer.RowsLeft());
    if (byRow) {
      // The bands of a strip as PutChunk would cut the whole strip: 16 rows at a time from its
      // first row. The cursor carries a literal or a run from one row into the next.
      codecs::PackBitsCursor cursor;
      const auto rowCount = ClampCount<std::int32_t>(record.rowBytes);
      for (std::uint32_t r = 0; r < n;) {
        const std::uint32_t rows = std::min(kBandRows, n - r);
        for (std::uint32_t k = 0; k < rows; ++k) {
          const std::uint32_t got =
              codecs::DecodePackBitsPiece(input.get(), inputCount, cursor, decoded.get(), rowCount);
          std::memset(decoded.get() + got, 0, record.rowBytes - got);
          writer.ConvertPart(decoded.get(), k, 1, rows);
        }
        writer.CopyBand(rows);
        r += rows;
      }
      continue;
    }
    const std::size_t expected = std::size_t{record.rowBytes} * n;
    if (lzwPieces && n > kBandRows) {
      // The bands of the strip as PutChunk would cut it whole, each converted while its rows
      // are still in the cache. Then the buffer slides on past the band, keeping only what the
      // decoder may still read and the next band's rows decoded so far, so that it is the
      // buffer's first few hundred kilobytes that are written again and again, never the
      // whole strip's worth of memory. The bytes the decoder never writes are cleared once it
      // ends (the buffer slides no more then).
      codecs::LzwCursor cursor;
      bool cleared = false;
      for (std::uint32_t r = 0; r < n;) {
        const std::uint32_t rows = std::min(kBandRows, n - r);
        const auto bandEnd = ClampCount<std::uint32_t>(std::size_t{record.rowBytes} * (r + rows));
        codecs::DecodeLzwPiece(input.get(), decoded.get(), inputCount,
                               ClampCount<std::uint32_t>(expected), lzwScratch.get(), cursor,
                               bandEnd, lzwPause);
        if (cursor.progress != codecs::LzwProgress::kGoesOn && !cleared) {
          std::memset(decoded.get() + (cursor.written - cursor.shift), 0,
                      expected - cursor.written);
          cleared = true;
        }
        std::uint8_t* band = decoded.get() + (std::size_t{record.rowBytes} * r - cursor.shift);
        if (predict8) codecs::UndoHorizontalPredictor(band, rows, record.width, predictorChannels);
        writer.PutChunk(band, rows);
        codecs::SlideLzwOutput(cursor, decoded.get(), lzwScratch.get(), bandEnd);
        r += rows;
      }
      continue;
    }
    std::size_t got = 0;  // bytes from the buffer's start that the decoder wrote
    switch (record.compression) {
      case tiff::kCompressionModifiedHuffman:
        std::memset(decoded.get(), 0, expected);
        (void)codecs::DecodeModifiedHuffmanStrip(input.get(), decoded.get(), inputCount,
                                                 static_cast<std::uint16_t>(n), record.width);
        got = expected;
        break;
      case tiff::kCompressionLzw: {
        std::uint32_t written = 0;
        (void)codecs::DecodeLzwStrip(input.get(), decoded.get(), inputCount,
                                     ClampCount<std::uint32_t>(expected), lzwScratch.get(),
                                     &written);
        got = written;
        break;
      }
      case tiff::kCompressionPackBits:
        got = codecs::DecodePackBitsStrip(input.get(), inputCount, decoded.get(),
                                          ClampCount<std::int32_t>(expected));
        break;
      default:
        break;
    }
    std::memset(decoded.get() + got, 0, expected - got);
    if (record.predictor == 2 && record.bitsPerSample == 8) {
      // TIFF 6.0 predictor 2 walks width * channels bytes per row; never more rows than the
      // decoded bytes hold.
      const std::size_t rows =
          pixelSamples == 0 ? n : std::min<std::size_t>(n, expected / pixelSamples);
      codecs::UndoHorizontalPredictor(decoded.get(), static_cast<std::uint32_t>(rows), record.width,
                                      predictorChannels);
    } else if (record.predictor != 1) {
      return kImportFailed;
    }
    writer.PutChunk(decoded.get(), record.rowsPerStrip);
  }
  return kImportOk;
}

}  // namespace

ImportResult ImportFrame(const void* hostParams, Kavo::File* file, void* frameRequest) {
  // A closed file's slot holds all ones (selectors 8 and 9 store it); a host that passes that
  // value on gets the failure of a file that cannot be read, as with a null file object, instead
  // of a call through a wild pointer.
  if (reinterpret_cast<std::uintptr_t>(file) == ~std::uintptr_t{0}) file = nullptr;
  // 1. The record.
  if (frameRequest == nullptr) return kImportFrameSetupFailed;
  const auto recordHandle = boundary::LoadPointerAt<void*>(frameRequest, kRequestRecordHandle);
  if (recordHandle == nullptr || *recordHandle == nullptr) return kImportFrameSetupFailed;
  const void* recordBlock = *recordHandle;
  tiff::TiffImageRecord record;
  std::memcpy(&record, recordBlock, sizeof record);
  const StripTable strips(recordBlock, record.stripCount);

  // 2. The frame suites.
  const FrameSuites suites = AcquireFrameSuites(hostParams);
  const CreateFrameFn createFrame = suites.CreateFrame();
  if (createFrame == nullptr) return kImportFrameSetupFailed;

  // 3. The output frame, created into the host's slot and read back from it.
  const void* frameFormat = boundary::LoadPointerAt<const void>(frameRequest, kRequestFrameFormat);
  const auto outputSlot = boundary::LoadPointerAt<void*>(frameRequest, kRequestOutputFrameSlot);
  if (frameFormat == nullptr || outputSlot == nullptr) return kImportFrameSetupFailed;
  const auto pixelFormat = boundary::LoadAt<std::uint32_t>(frameFormat, kFrameFormatPixelFormat);
  const std::int32_t width = record.width;
  const std::int32_t height = record.height;
  if (createFrame(outputSlot, kCreateKind, pixelFormat, width, height, false, kCreateA, kCreateB,
                  kCreateC) < 0) {
    return kImportFrameSetupFailed;
  }
  auto* output = static_cast<VexlFrame*>(*outputSlot);
  if (output == nullptr) return kImportFrameSetupFailed;

  // 4. The band frame, ours until the import ends.
  void* bandSlot = nullptr;
  if (createFrame(&bandSlot, kCreateKind, pixelFormat, width, kBandFrameRows, false, kCreateA,
                  kCreateB, kCreateC) != 0) {
    return kImportOutOfMemory;
  }
  OwnedFrame band(static_cast<VexlFrame*>(bandSlot));
  if (band == nullptr) return kImportFailed;

  // 5. The band start: the memory row that holds the band frame's image row 15.
  BandTarget target;
  target.rowBytes = vexlGetRowbytes(band.get());
  if (auto* pixels = static_cast<std::uint8_t*>(vexlGetPixels(band.get()))) {
    target.start = pixels + static_cast<std::ptrdiff_t>(kBandRows) * target.rowBytes;
  }

  // 6. The chunk loop (buffers are allocated and released inside).
  BandWriter writer(record, pixelFormat, band.get(), target, output);
  const ImportResult result = record.compression == tiff::kCompressionNone
                                  ? ImportUncompressed(file, strips, record, writer)
                                  : ImportCompressed(file, strips, record, writer);
  band.reset();
  if (result != kImportOk) return result;

  if (const CacheFrameFn cacheFrame = suites.CacheFrame()) {
    (void)cacheFrame(record.hostIdentifier, 0, output, 0, 0, 0);
  }
  return kImportOk;
}

}  // namespace corvelle::frame
