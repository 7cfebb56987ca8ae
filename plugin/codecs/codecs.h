// Strip decoders as functions of one call over a whole strip, and the predictor. The decoders fed
// a piece of input at a time are classes of their own (packbits_decoder.h,
// modified_huffman_decoder.h); the one-call forms of those are their calls over the whole strip.
// LZW has only its class (lzw_strip_decoder.h), whose window bounds its memory.
//
// None allocates. None reads at or past its input count, nor writes past the output it was asked
// for. Bits are taken most significant first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvelle::codecs {

// CCITT 1-D Modified Huffman (compression 2): rows of 1 bit per pixel, 1 = black, each row
// starting on a byte boundary in input and output. `output` holds rows * ((width + 7) / 8)
// bytes; each row is cleared before it is decoded and the rows after an invalid code are cleared.
// True when all rows were decoded; false at an invalid code, a run past the row's end, or the end
// of the input. ModifiedHuffmanStripDecoder's one call over a whole strip.
[[nodiscard]] bool DecodeModifiedHuffmanStrip(const std::uint8_t* input, std::uint8_t* output,
                                              std::uint32_t inputCount, std::uint16_t rows,
                                              std::uint16_t width);

// PackBits (compression 32773): decodes until `expected` bytes are written or the input ends.
// An expected count of 0 or less decodes nothing. Returns the bytes written, output[0, count);
// the bytes after them keep what they held. PackBitsStripDecoder's one call over a whole strip.
std::uint32_t DecodePackBitsStrip(const std::uint8_t* input, std::uint32_t inputCount,
                                  std::uint8_t* output, std::int32_t expected);

// Undoes TIFF predictor 2 (horizontal differencing) on 8-bit samples in place: `rows` rows of
// `width` pixels of `channels` interleaved samples each, rows following one another directly.
void UndoHorizontalPredictor(std::uint8_t* buffer, std::uint32_t rows, std::uint16_t width,
                             std::uint32_t channels);
// The same on rows read from `source` and written to `buffer`, which do not overlap; `source` is
// left as it is.
void UndoHorizontalPredictorInto(const std::uint8_t* source, std::uint8_t* buffer,
                                 std::uint32_t rows, std::uint16_t width, std::uint32_t channels);

}  // namespace corvelle::codecs
