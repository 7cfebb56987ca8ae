// CCITT 1-D Modified Huffman strips (compression 2) decoded a piece of input at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/msb_bit_reader.h"
#include "codecs/strip_decoder.h"

namespace corvelle::codecs {

// Rows of 1 bit per pixel, 1 = black, each row starting on a byte boundary in input and output.
// Each row is cleared before it is decoded (only black bits are written), so the rows asked for
// always come out whole: a row that an invalid code cuts keeps the black runs before it, and the
// rows after it are cleared. The bytes written for any cutting of the input into pieces and of
// the rows into requests are those of one DecodeModifiedHuffmanStrip call over the whole strip.
// kFailed where that call returns false (an invalid code, a run past the row's end, or the
// strip's input used up before its last row); kEnded once the strip's rows are all decoded.
class ModifiedHuffmanStripDecoder {
 public:
  // Starts a strip of `rows` rows of `width` pixels, `rowBytes` = (width + 7) / 8 bytes each.
  // Forgets any strip before. `stripBytes`, the strip's compressed size, is not needed (every
  // strip decoder's Begin takes it).
  void Begin(std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t width,
             std::uint64_t stripBytes = 0);
  // The strip's next compressed bytes (below 4 GiB); `last` when the strip has no more. The bytes
  // stay the caller's and unchanged until Decode returns kNeedsInput.
  void Feed(const std::uint8_t* piece, std::size_t count, bool last);
  // Writes the strip's next `rows` rows into `out` (rows * rowBytes bytes); see StripStatus.
  [[nodiscard]] StripStatus Decode(std::uint8_t* out, std::uint32_t rows);

 private:
  MsbBitReader reader_;  // the bits not yet used, and the piece they come from
  bool last_ = false;    // the piece is the strip's last
  bool over_ = false;    // the strip has ended, as end_ says
  StripStatus end_ = StripStatus::kEnded;
  bool inRow_ = false;      // a row is cut: it is cleared and done_ pixels are decoded
  bool black_ = false;      // the colour of the run being decoded
  std::uint32_t done_ = 0;  // pixels of the cut row decoded
  std::uint32_t run_ = 0;   // pixels of the run being decoded (its make-up codes)
  std::uint32_t rowBytes_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t stripRows_ = 0;
  std::uint32_t stripRow_ = 0;    // rows of the strip decoded
  std::uint32_t requestRow_ = 0;  // rows of the current Decode request decoded
};

}  // namespace corvelle::codecs
