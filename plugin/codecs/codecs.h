// Strip decoders: pure functions over caller-owned buffers.
//
// None allocates or keeps state between calls. None reads at or past its input count, nor writes
// past the output it was asked for; on bad data each stops and leaves the rest of the output as
// it was. Bits are taken most significant first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvelle::codecs {

// Size of the table scratch DecodeLzwStrip needs: 4096 entries of 8 bytes.
inline constexpr std::size_t kLzwScratchBytes = 32768;

// TIFF LZW (compression 5): MSB-first codes of 9 to 12 bits with early change, clear code 256,
// end code 257. Writes at most `expected` bytes. True when the end code was read or `expected`
// bytes were written; false when the input ran out or a code was invalid. *written (when not
// null) receives the bytes decoded, output[0, *written); the bytes after them keep what they held.
// `pixelBytes` (bytes per pixel, 0 when not known) only tunes the copies; the result is the same.
[[nodiscard]] bool DecodeLzwStrip(const std::uint8_t* input, std::uint8_t* output,
                                  std::uint32_t inputCount, std::uint32_t expected,
                                  void* tableScratch, std::uint32_t* written = nullptr,
                                  std::uint32_t pixelBytes = 0);

// CCITT 1-D Modified Huffman (compression 2): rows of 1 bit per pixel, 1 = black, each row
// starting on a byte boundary in input and output. `output` holds rows * ((width + 7) / 8)
// bytes and must be all zero on entry (only black bits are written). True when all rows were
// decoded; false at an invalid code, a run past the row's end, or the end of the input.
[[nodiscard]] bool DecodeModifiedHuffmanStrip(const std::uint8_t* input, std::uint8_t* output,
                                              std::uint32_t inputCount, std::uint16_t rows,
                                              std::uint16_t width);

// PackBits (compression 32773): decodes until `expected` bytes are written or the input ends.
// An expected count of 0 or less decodes nothing. Returns the bytes written, output[0, count).
std::uint32_t DecodePackBitsStrip(const std::uint8_t* input, std::uint32_t inputCount,
                                  std::uint8_t* output, std::int32_t expected);

// Where a PackBits strip decoded in pieces goes on: the next input byte, and the bytes left of
// a literal or a run that the previous piece's expected count cut. Owned by the caller and
// passed to every piece of one strip, starting from a value-initialised cursor; the decoder
// itself keeps nothing between calls.
struct PackBitsCursor {
  std::uint32_t in = 0;       // the next input byte: a control byte, or a cut literal's next byte
  std::uint32_t literal = 0;  // bytes of a cut literal still to copy from input[in] on
  std::uint32_t run = 0;      // bytes of a cut run still to write, each `value`
  std::uint8_t value = 0;
};

// The next `expected` bytes of the strip from `cursor` on (fewer when the input ends), as
// DecodePackBitsStrip would write them at that place of its output; the cursor moves past them.
// Pieces of any sizes give together exactly the bytes one call over their sum gives. Returns the
// bytes written.
std::uint32_t DecodePackBitsPiece(const std::uint8_t* input, std::uint32_t inputCount,
                                  PackBitsCursor& cursor, std::uint8_t* output,
                                  std::int32_t expected);

// Undoes TIFF predictor 2 (horizontal differencing) on 8-bit samples in place: `rows` rows of
// `width` pixels of `channels` interleaved samples each, rows following one another directly.
void UndoHorizontalPredictor(std::uint8_t* buffer, std::uint32_t rows, std::uint16_t width,
                             std::uint32_t channels);

}  // namespace corvelle::codecs
