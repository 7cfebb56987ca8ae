// The plug-in's strip decoders alone, on the strips of the file read into memory beforehand.
#include "decode_alone.h"

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/lzw_strip_decoder.h"
#include "codecs/packbits_decoder.h"
#include "conversion_floor.h"
#include "frame/frame_import.h"

namespace corvelle::bench {

namespace {

// Create sizes the LZW decode buffer with this count and Decode steps through a strip by it, so a
// band always fits the buffer.
constexpr std::uint32_t kBandRows = 16;
// The size of the pieces an LZW strip is fed in, as the import reads them.
constexpr std::size_t kLzwPieceBytes = frame::kStripPieceBytes;

}  // namespace

// Refuses other compressions before it opens the file, then loads every strip and sizes the
// buffers from the record. Decode allocates no buffers of its own and relies on these sizes. Each
// failure after the open closes the handle before returning null.
std::unique_ptr<DecodeAlone> DecodeAlone::Create(const std::string& path,
                                                 const tiff::TiffImageRecord& record,
                                                 std::string* error) {
  if (record.compression != tiff::kCompressionModifiedHuffman &&
      record.compression != tiff::kCompressionLzw &&
      record.compression != tiff::kCompressionPackBits) {
    *error = "not a compressed file";
    return nullptr;
  }
  std::unique_ptr<DecodeAlone> alone(new DecodeAlone);
  alone->record_ = record;
  alone->record_.stripCount = 0;  // the head only
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) {
    *error = "TIFFOpen failed";
    return nullptr;
  }
  const tstrip_t strips = TIFFNumberOfStrips(tif);
  // The array belongs to the TIFF handle, so it is used only before TIFFClose.
  const uint64_t* counts = nullptr;
  if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 || counts == nullptr) {
    TIFFClose(tif);
    *error = "no strip byte counts";
    return nullptr;
  }
  for (tstrip_t s = 0; s < strips; ++s) {
    std::vector<std::uint8_t> bytes(counts[s]);
    // Raw reading returns the strip still compressed. Anything but the full count, an error's -1
    // included, is a failure.
    if (TIFFReadRawStrip(tif, s, bytes.data(), static_cast<tmsize_t>(bytes.size())) !=
        static_cast<tmsize_t>(bytes.size())) {
      TIFFClose(tif);
      *error = "TIFFReadRawStrip failed";
      return nullptr;
    }
    alone->strips_.push_back(std::move(bytes));
  }
  TIFFClose(tif);
  std::size_t largest = 0;
  for (const std::vector<std::uint8_t>& strip : alone->strips_) {
    largest = std::max(largest, strip.size());
  }
  // One buffer serves all strips, so it takes the size of the largest; Decode copies each strip to
  // its start.
  alone->input_.assign(largest, 0);
  // The import's decode buffer: a row for PackBits without the predictor, else a strip's rows.
  const bool byRow = record.compression == tiff::kCompressionPackBits && record.predictor == 1;
  // ~0u drops out of the minimum. With 64 rows per strip and a height of 1000 this gives 64 rows,
  // or 1 when decoding by row; a single strip declaring more rows than the image has gives the
  // height.
  const std::size_t decodeRows =
      std::min<std::size_t>({record.rowsPerStrip, record.height, byRow ? 1u : ~0u});
  alone->decoded_.assign(std::size_t{record.rowBytes} * decodeRows, 0);
  if (record.compression == tiff::kCompressionLzw) {
    // A band's rows, decoded by the strip decoder.
    alone->decoded_.assign(std::size_t{record.rowBytes} * kBandRows, 0);
    alone->lzw_ = std::make_unique<codecs::LzwStripDecoder>();
  }
  return alone;
}

// Adds up the time strip by strip, leaving out the copies into input_. A set callback runs inside
// the timed span, so only a call without one measures decoding alone.
double DecodeAlone::Decode(
    const std::function<void(const std::uint8_t*, std::uint32_t, std::uint32_t)>& rows) {
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  const tiff::TiffImageRecord& record = record_;
  const std::size_t rowBytes = record.rowBytes;
  const bool byRow = record.compression == tiff::kCompressionPackBits && record.predictor == 1;
  // The predictor's differences run between samples of the same channel: samplesPerPixel apart
  // when the channels are interleaved, else adjacent.
  const std::uint32_t channels = record.planarConfiguration == 1 ? record.samplesPerPixel : 1u;
  const bool predict8 = record.predictor == 2 && record.bitsPerSample == 8;
  std::uint8_t* decoded = decoded_.data();
  std::uint32_t done = 0;  // image rows decoded
  for (const std::vector<std::uint8_t>& strip : strips_) {
    // Also keeps the unsigned height - done below from reaching zero rows or wrapping.
    if (done >= record.height) break;
    // The strip into the read buffer, as the import's read leaves it; not timed.
    std::memcpy(input_.data(), strip.data(), strip.size());
    const std::uint8_t* input = input_.data();
    const auto inputCount = static_cast<std::uint32_t>(strip.size());
    const Clock::time_point start = Clock::now();
    // The last strip may be short: a height of 100 with 16 rows per strip leaves 4 rows after six
    // full strips.
    const std::uint32_t n = std::min<std::uint32_t>(record.rowsPerStrip, record.height - done);
    const auto expected = static_cast<std::uint32_t>(rowBytes * n);
    if (byRow) {
      codecs::PackBitsStripDecoder decoder;
      decoder.Begin(static_cast<std::uint32_t>(rowBytes), n, record.width);
      decoder.Feed(input, inputCount, true);
      // Each row overwrites the one before in decoded_, so the callback must use it before it
      // returns.
      for (std::uint32_t r = 0; r < n; ++r) {
        (void)decoder.Decode(decoded, 1);
        if (rows) rows(decoded, done + r, 1);
      }
    } else if (record.compression == tiff::kCompressionLzw) {
      // Pieces of the strip fed as the decoder asks for them, bands of 16 rows asked for.
      lzw_->Begin(static_cast<std::uint32_t>(rowBytes), n, record.width, inputCount);
      std::size_t fed = 0;
      auto feed = [&] {
        // A strip of 150000 bytes goes in as 65536, 65536 and 18928 bytes, the last flagged as the
        // end.
        const std::size_t count = std::min(kLzwPieceBytes, std::size_t{inputCount} - fed);
        lzw_->Feed(input + fed, count, fed + count == inputCount);
        fed += count;
      };
      // The first piece goes in before any rows are asked for; later ones follow only when the
      // decoder reports kNeedsInput.
      feed();
      // Without the predictor the rows are read where the decoder decoded them; the predictor
      // is undone on a copy, as the decoder's window is its history.
      const bool inPlace =
          !predict8 && rowBytes * kBandRows <= codecs::LzwStripDecoder::kMaxInPlaceBytes;
      // A strip of 40 rows is asked for as 16, 16 and 8.
      for (std::uint32_t r = 0; r < n; r += kBandRows) {
        const std::uint32_t count = std::min(kBandRows, n - r);
        if (inPlace) {
          const std::uint8_t* view = nullptr;
          while (lzw_->DecodeInPlace(count, &view) == codecs::StripStatus::kNeedsInput) feed();
          if (rows) rows(view, done + r, count);
          continue;
        }
        while (lzw_->Decode(decoded, count) == codecs::StripStatus::kNeedsInput) feed();
        if (predict8) codecs::UndoHorizontalPredictor(decoded, count, record.width, channels);
        if (rows) rows(decoded, done + r, count);
      }
    } else {
      // These decode a whole strip in one call. Create admits three compressions and LZW is
      // handled above, so the default is PackBits with a predictor other than 1.
      switch (record.compression) {
        case tiff::kCompressionModifiedHuffman:
          (void)codecs::DecodeModifiedHuffmanStrip(input, decoded, inputCount,
                                                   static_cast<std::uint16_t>(n), record.width);
          break;
        default:
          (void)codecs::DecodePackBitsStrip(input, inputCount, decoded,
                                            static_cast<std::int32_t>(expected));
          break;
      }
      if (predict8) codecs::UndoHorizontalPredictor(decoded, n, record.width, channels);
      if (rows) rows(decoded, done, n);
    }
    spent += Clock::now() - start;
    done += n;
  }
  return std::chrono::duration<double, std::milli>(spent).count();
}

// Passing no callback keeps comparison work out of the measured time.
bool DecodeAlone::Run(double* ms) {
  *ms = Decode(nullptr);
  return true;
}

std::string DecodeAlone::Check(const std::string& path) {
  const std::size_t rowBytes = record_.rowBytes;
  std::vector<std::uint8_t> image;
  std::string error;
  if (!LibtiffImageRows(path, record_, &image, &error)) return error;
  std::string difference;
  (void)Decode([&](const std::uint8_t* rows, std::uint32_t first, std::uint32_t count) {
    // The callback cannot stop Decode, so later pieces are skipped and the first difference is
    // kept.
    if (!difference.empty()) return;
    for (std::uint32_t r = 0; r < count; ++r) {
      // `rows` starts at the piece, `image` at the top of the picture: for first 32 and r 3, the
      // piece's fourth row is compared with image row 35.
      if (std::memcmp(rows + rowBytes * r, image.data() + rowBytes * (first + r), rowBytes) != 0) {
        difference = "row " + std::to_string(first + r) + " differs from libtiff's decoding";
        return;
      }
    }
  });
  return difference;
}

}  // namespace corvelle::bench
