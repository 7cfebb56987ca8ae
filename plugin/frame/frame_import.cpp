// Selector 47: creates the output and band frames, reads and decodes the strips, converts them in
// bands of at most 16 rows and copies each band into its place in the output frame.
#include "frame/frame_import.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "boundary/host_block.h"
#include "codecs/codecs.h"
#include "codecs/lzw_strip_decoder.h"
#include "codecs/modified_huffman_decoder.h"
#include "codecs/packbits_decoder.h"
#include "codecs/strip_decoder.h"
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

#if defined(CORVELLE_PIECE_SIZE_HOOK)
// Test builds: the size SetStripPieceBytes set, else that of the environment variable
// CORVELLE_STRIP_PIECE_BYTES (for tests that load the plug-in's shared library), else the
// build's own.
std::atomic<std::size_t> gPieceBytes{0};
std::size_t StripPieceBytes() {
  std::size_t set = gPieceBytes.load(std::memory_order_relaxed);
  if (set == 0) {
    if (const char* text = std::getenv("CORVELLE_STRIP_PIECE_BYTES")) {
      set = static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
    }
  }
  return set != 0 ? set : kStripPieceBytes;
}
#else
constexpr std::size_t StripPieceBytes() { return kStripPieceBytes; }
#endif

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

// A compression this build does not decode (the parser refuses such files): every row cleared.
class ClearingDecoder {
 public:
  void Begin(std::uint32_t rowBytes, std::uint32_t /*rows*/, std::uint32_t /*width*/,
             std::uint64_t /*stripBytes*/) {
    rowBytes_ = rowBytes;
  }
  void Feed(const std::uint8_t*, std::size_t, bool) {}
  codecs::StripStatus Decode(std::uint8_t* out, std::uint32_t rows) {
    std::memset(out, 0, std::size_t{rowBytes_} * rows);
    return codecs::StripStatus::kEnded;
  }

 private:
  std::uint32_t rowBytes_ = 0;
};

// Whether a decoder can decode rows in memory of its own and point at them (DecodeInPlace,
// up to kMaxInPlaceBytes at once).
template <typename Decoder>
struct LendsRows : std::false_type {};
template <>
struct LendsRows<codecs::LzwStripDecoder> : std::true_type {};

// One strip's decoding, fed from the file a piece at a time as the decoder asks for it.
template <typename Decoder>
class StripSource {
 public:
  StripSource(Decoder& decoder, StripPieceReader& reader, std::uint8_t* piece,
              std::size_t pieceBytes)
      : decoder_(decoder), reader_(reader), piece_(piece), pieceBytes_(pieceBytes) {}

  // Writes the strip's next `rows` decoder rows into `out`, reading what the decoder asks for.
  // False when a read fails.
  [[nodiscard]] bool Rows(std::uint8_t* out, std::uint32_t rows) {
    while (decoder_.Decode(out, rows) == codecs::StripStatus::kNeedsInput) {
      if (!FeedNext()) return false;
    }
    return true;
  }

  // The strip's next `rows` rows decoded where the decoder keeps them, *view pointing at them
  // until the next call (for a decoder that lends its rows; the caller must not write them).
  // False when a read fails.
  [[nodiscard]] bool LentRows(std::uint32_t rows, const std::uint8_t** view) {
    while (decoder_.DecodeInPlace(rows, view) == codecs::StripStatus::kNeedsInput) {
      if (!FeedNext()) return false;
    }
    return true;
  }

 private:
  [[nodiscard]] bool FeedNext() {
    std::size_t got = 0;
    bool last = true;
    if (reader_.Next(piece_, pieceBytes_, &got, &last) != ReadStatus::kOk) return false;
    decoder_.Feed(piece_, got, last);
    return true;
  }

  Decoder& decoder_;
  StripPieceReader& reader_;
  std::uint8_t* piece_;
  std::size_t pieceBytes_;
};

// Compressed data, strip by strip and band by band: each band of the strip (16 rows from the
// strip's first row, as PutChunk cuts a strip) is decoded, its predictor undone, and converted
// and copied; a piece of the strip is read whenever the decoder asks for one, so memory holds one
// piece, one band and the decoder's own state (for LZW its bounded window), whatever the strip's
// size. A strip is read from its start; once its decoder has ended the rest of it is not read. A
// read that fails, or a strip that does not arrive whole, fails the import.
//
// The decoders write every byte of the rows asked for (clearing what they do not decode), so
// the band is not cleared when it is allocated. Modified Huffman's rows are (width + 7) / 8
// bytes whatever the record's row size: its rows are a stream of their own that fills the
// strip's first bytes, the rest of the strip's bytes cleared, and bands take the bytes of that
// stream at their place in the strip.
template <typename Decoder>
ImportResult DecodeStrips(Kavo::File* file, const StripTable& strips,
                          const tiff::TiffImageRecord& record, BandWriter& writer, Decoder& decoder,
                          std::uint32_t decoderRowBytes) {
  const std::uint64_t fileSize = file != nullptr ? file->SizeOnDisk() : 0;
  // No piece larger than the largest strip, nor than the file.
  std::uint64_t largestStrip = 0;
  for (std::int32_t i = 0; i < strips.count(); ++i) {
    largestStrip = std::max<std::uint64_t>(largestStrip, strips.At(i).byteCount);
  }
  const auto pieceBytes = static_cast<std::size_t>(
      std::min<std::uint64_t>({StripPieceBytes(), largestStrip, fileSize}));
  // PackBits without a predictor (which runs over a band's rows as one block) is decoded one
  // row at a time, each row converted into its band while it is still in the first-level cache:
  // a band's worth of decoded rows (184 KB at 4K RGB8) would otherwise be written to the
  // second-level cache and read back from it (its A/B figures are in docs/performance.md).
  const std::size_t rowBytes = record.rowBytes;
  const bool byRow = decoderRowBytes == rowBytes &&
                     record.compression == tiff::kCompressionPackBits && record.predictor == 1;
  const std::size_t bandRows =
      std::min<std::size_t>({kBandRows, record.rowsPerStrip, record.height, byRow ? 1u : ~0u});
  // Predictor 2 walks width * channels bytes per row, the strip's rows one after another, but
  // never more rows than the strip's decoded bytes hold; only on 8-bit samples.
  const bool predict8 = record.predictor == 2 && record.bitsPerSample == 8;
  const std::size_t pixelSamples =
      std::size_t{record.width} * (record.planarConfiguration == 1 ? record.samplesPerPixel : 1);
  const std::uint32_t predictorChannels =
      record.planarConfiguration == 1 ? record.samplesPerPixel : 1u;

  // A decoder that keeps its decoded rows in a window of its own (LZW) lends them where a band
  // fits what it can lend, in place of copying them into a band: without the predictor they are
  // converted where they lie (and no band buffer is needed); with it, on rows of whole pixels,
  // the predictor is undone from them into the band.
  constexpr bool kCanLend = LendsRows<Decoder>::value;
  bool lend = false;
  if constexpr (kCanLend) {
    lend = decoderRowBytes == rowBytes && rowBytes * bandRows <= Decoder::kMaxInPlaceBytes &&
           (record.predictor == 1 || (predict8 && pixelSamples == rowBytes));
  }
  Buffer piece = AllocateUninitialised(pieceBytes);
  if (piece == nullptr) return kImportFailed;
  Buffer band;
  if (!lend || predict8) {
    band = AllocateUninitialised(rowBytes * bandRows);
    if (band == nullptr) return kImportFailed;
  }
  // One decoder row for the rows that straddle two bands (Modified Huffman's own row size only).
  Buffer straddle;
  if (decoderRowBytes != rowBytes) {
    straddle = AllocateUninitialised(decoderRowBytes);
    if (straddle == nullptr) return kImportFailed;
  }

  StripPieceReader reader(file, fileSize);
  StripSource<Decoder> source(decoder, reader, piece.get(), pieceBytes);
  // When the strips hold fewer rows than the image, the rows they hold are imported and the
  // rest of the output frame stays as the host created it.
  for (std::int32_t i = 0; i < strips.count() && !writer.Done(); ++i) {
    if (record.predictor != 1 && !predict8) return kImportFailed;
    if (reader.Begin(strips.At(i)) != ReadStatus::kOk) return kImportFailed;
    const std::uint32_t n = std::min<std::uint32_t>(record.rowsPerStrip, writer.RowsLeft());
    // The strip's compressed size lets a decoder pick the way of decoding that suits it (LZW).
    decoder.Begin(decoderRowBytes, n, record.width, strips.At(i).byteCount);
    const std::uint64_t decodedBytes = std::uint64_t{decoderRowBytes} * n;  // of the strip's
    std::uint64_t at = 0;          // the strip's bytes put into bands
    std::size_t straddleLeft = 0;  // bytes of the straddling row not yet in a band
    for (std::uint32_t r = 0; r < n;) {
      const std::uint32_t rows = std::min(kBandRows, n - r);
      if (byRow) {
        for (std::uint32_t k = 0; k < rows; ++k) {
          if (!source.Rows(band.get(), 1)) return kImportFailed;
          writer.ConvertPart(band.get(), k, 1, rows);
        }
        writer.CopyBand(rows);
        r += rows;
        continue;
      }
      if constexpr (kCanLend) {
        if (lend) {
          const std::uint8_t* view = nullptr;
          if (!source.LentRows(rows, &view)) return kImportFailed;
          if (predict8) {
            codecs::UndoHorizontalPredictorInto(view, band.get(), rows, record.width,
                                                predictorChannels);
            view = band.get();
          }
          writer.PutChunk(view, rows);
          r += rows;
          continue;
        }
      }
      const std::size_t bandBytes = rowBytes * rows;
      std::uint8_t* const out = band.get();
      std::size_t filled = 0;
      if (decoderRowBytes == rowBytes) {
        if (!source.Rows(out, rows)) return kImportFailed;
        filled = bandBytes;
      } else {
        // The rest of the row that straddled the band before, the decoder rows that fit whole,
        // the start of the next one; past the strip's decoded bytes, zeros.
        const std::size_t carried = std::min(straddleLeft, bandBytes);
        std::memcpy(out, straddle.get() + (decoderRowBytes - straddleLeft), carried);
        straddleLeft -= carried;
        filled = carried;
        const std::uint64_t rowsLeft = (decodedBytes - std::min(decodedBytes, at + filled)) /
                                       std::max<std::uint32_t>(decoderRowBytes, 1);
        const auto whole = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            rowsLeft, decoderRowBytes == 0 ? 0 : (bandBytes - filled) / decoderRowBytes));
        if (whole != 0) {
          if (!source.Rows(out + filled, whole)) return kImportFailed;
          filled += std::size_t{whole} * decoderRowBytes;
        }
        if (filled < bandBytes && whole < rowsLeft) {
          if (!source.Rows(straddle.get(), 1)) return kImportFailed;
          const std::size_t part = bandBytes - filled;
          std::memcpy(out + filled, straddle.get(), part);
          straddleLeft = decoderRowBytes - part;
          filled = bandBytes;
        }
        std::memset(out + filled, 0, bandBytes - filled);
      }
      if (predict8 && pixelSamples != 0) {
        // The strip's predictor rows that lie in this band.
        const std::uint64_t stripRows =
            std::min<std::uint64_t>(n, std::uint64_t{rowBytes} * n / pixelSamples);
        const std::uint64_t first = (at + pixelSamples - 1) / pixelSamples;
        const std::uint64_t end = std::min(stripRows, (at + bandBytes) / pixelSamples);
        if (end > first) {
          codecs::UndoHorizontalPredictor(out + (first * pixelSamples - at),
                                          static_cast<std::uint32_t>(end - first), record.width,
                                          predictorChannels);
        }
      }
      writer.PutChunk(out, rows);
      at += bandBytes;
      r += rows;
    }
  }
  return kImportOk;
}

ImportResult ImportCompressed(Kavo::File* file, const StripTable& strips,
                              const tiff::TiffImageRecord& record, BandWriter& writer) {
  switch (record.compression) {
    case tiff::kCompressionLzw: {
      // Its window and table make it a few hundred kilobytes: from the heap, not the stack.
      const std::unique_ptr<codecs::LzwStripDecoder> decoder =
          AllocateObject<codecs::LzwStripDecoder>();
      if (decoder == nullptr) return kImportFailed;
      return DecodeStrips(file, strips, record, writer, *decoder, record.rowBytes);
    }
    case tiff::kCompressionModifiedHuffman: {
      codecs::ModifiedHuffmanStripDecoder decoder;
      return DecodeStrips(file, strips, record, writer, decoder, (record.width + 7u) / 8u);
    }
    case tiff::kCompressionPackBits: {
      codecs::PackBitsStripDecoder decoder;
      return DecodeStrips(file, strips, record, writer, decoder, record.rowBytes);
    }
    default: {
      ClearingDecoder decoder;
      return DecodeStrips(file, strips, record, writer, decoder, record.rowBytes);
    }
  }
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

#if defined(CORVELLE_PIECE_SIZE_HOOK)
namespace testing {
void SetStripPieceBytes(std::size_t bytes) { gPieceBytes.store(bytes, std::memory_order_relaxed); }
}  // namespace testing
#endif

}  // namespace corvelle::frame
