// PackBits strips (compression 32773) decoded a piece of input at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/strip_decoder.h"

namespace corvelle::codecs {

// One stream of control bytes over the whole strip, so a literal or a run may go on from one row
// into the next and from one piece into the next. The bytes written for any cutting of the input
// into pieces and of the rows into requests are those DecodePackBitsStrip writes over the whole
// strip, and the bytes of the strip's rows that it does not reach (the input ran out) are
// cleared. PackBits has no invalid data: Decode never returns kFailed; a strip ends (kEnded) when
// its rows are all written or its last piece is used up.
class PackBitsStripDecoder {
 public:
  // Starts a strip of `rows` rows of `rowBytes` bytes (`width` and `stripBytes`, the strip's
  // compressed size, are not needed: every strip decoder's Begin takes them). Forgets any strip
  // before.
  void Begin(std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t width,
             std::uint64_t stripBytes = 0);
  // The strip's next compressed bytes (below 4 GiB); `last` when the strip has no more. The bytes
  // stay the caller's and unchanged until Decode returns kNeedsInput.
  void Feed(const std::uint8_t* piece, std::size_t count, bool last);
  // Writes the strip's next `rows` rows into `out` (rows * rowBytes bytes); see StripStatus.
  [[nodiscard]] StripStatus Decode(std::uint8_t* out, std::uint32_t rows);

 private:
  friend std::uint32_t DecodePackBitsStrip(const std::uint8_t* input, std::uint32_t inputCount,
                                           std::uint8_t* output, std::int32_t expected);
  // Decodes up to `expected` bytes from where the strip stands; fewer when the piece is used up
  // (or, for the last piece, the strip's input). Returns the bytes written.
  std::size_t Run(std::uint8_t* output, std::size_t expected);

  const std::uint8_t* piece_ = nullptr;
  std::size_t pieceCount_ = 0;
  std::size_t in_ = 0;            // the piece's next byte
  bool last_ = false;             // the piece is the strip's last
  bool over_ = false;             // the strip has ended
  std::uint8_t value_ = 0;        // the byte of a cut run
  std::uint32_t literal_ = 0;     // bytes of a cut literal still to copy from the input
  std::uint32_t run_ = 0;         // bytes of a cut run still to write, each value_
  std::uint32_t pendingRun_ = 0;  // a run whose control byte ended the piece: its length
  std::uint64_t rowBytes_ = 0;
  std::uint64_t stripLeft_ = 0;    // bytes of the strip's rows not yet written
  std::uint64_t requestDone_ = 0;  // bytes of the current Decode request written
};

}  // namespace corvelle::codecs
