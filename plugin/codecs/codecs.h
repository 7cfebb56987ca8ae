// Strip decoders as functions of one call over a whole strip, and the predictor. The decoders fed
// a piece of input at a time are classes of their own (packbits_decoder.h,
// modified_huffman_decoder.h); the one-call forms of those are their calls over the whole strip.
//
// None allocates. None reads at or past its input count, nor writes past the output it was asked
// for. Bits are taken most significant first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvelle::codecs {

// Size of the table scratch DecodeLzwStrip needs: 4096 entries of 8 bytes.
inline constexpr std::size_t kLzwScratchBytes = 32768;

// Short strings are copied in whole chunks of up to 64 bytes that run past the string's end, and
// the strings after it overwrite the excess. When decoding stops early, up to this many bytes
// past the bytes decoded hold such excess; a caller that shows the bytes not decoded clears them.
inline constexpr std::uint32_t kLzwTailBytes = 63;

// TIFF LZW (compression 5): MSB-first codes of 9 to 12 bits with early change, clear code 256,
// end code 257. Writes at most `expected` bytes. True when the end code was read or `expected`
// bytes were written; false when the input ran out or a code was invalid. *written (when not
// null) receives the bytes decoded, output[0, *written). Of the bytes after them, the first
// kLzwTailBytes (never at or past `expected`) may hold anything, and the rest keep what they held.
[[nodiscard]] bool DecodeLzwStrip(const std::uint8_t* input, std::uint8_t* output,
                                  std::uint32_t inputCount, std::uint32_t expected,
                                  void* tableScratch, std::uint32_t* written = nullptr);

// How an LZW strip decoded in pieces stands after a piece.
enum class LzwProgress : std::uint8_t {
  kGoesOn,  // the next piece goes on from the cursor
  kDone,    // decoding ended as a true DecodeLzwStrip result: the end code or `expected` bytes
  kFailed,  // decoding ended as a false one: the input ran out or a code was invalid
};

// Where an LZW strip decoded in pieces goes on. Owned by the caller and passed to every piece of
// one strip, starting from a value-initialised cursor; the decoder itself keeps nothing between
// calls. Counts are of the strip's bytes; the output buffer's first byte holds the strip's byte
// `shift` (0 unless SlideLzwOutput moved it). The fields other than `written`, `shift` and
// `progress` are the decoder's own.
struct LzwCursor {
  std::uint64_t bitPosition = 0;  // bits of the input read
  std::uint64_t previous = 0;     // the string the last code wrote, as a table entry
  std::uint32_t written = 0;      // strip bytes decoded: output[0, written - shift) is final
  std::uint32_t shift = 0;        // the strip byte at output[0]
  std::uint32_t nextCode = 0;     // the next table entry; 0 before a clear's first code
  std::uint32_t liveStart = 0;    // no table string starts before this strip byte
  LzwProgress progress = LzwProgress::kGoesOn;
};

// Where a piece ends.
enum class LzwPause : std::uint8_t {
  // After the string that reaches `until` bytes (it may run past them, up to `expected`).
  kAtCount,
  // At the first clear code read once `until` bytes are written. The bytes before the clear are
  // never read again, so the caller may change the strip's bytes before `until`. A strip
  // without such a clear decodes to its end.
  kAtClear,
};

// DecodeLzwStrip in pieces: decodes from `cursor` on until the piece ends as `pause` says or
// decoding ends, and moves the cursor on. Every piece of a strip takes the same input, output,
// counts and table scratch (left as the piece left it); `expected` and `until` count
// the strip's bytes, the strip's byte k going to output[k - cursor.shift]. Pieces of any sizes
// give together the decoded bytes, the result (progress kDone for true) and the count of one
// call; of the buffer's bytes past `written`, the first kLzwTailBytes (never at or past
// `expected`) may hold anything, and the rest keep what they held. Does nothing once decoding has
// ended, nor when where it would pause has been passed already (`until` bytes written; a clear code
// read with `until` bytes written).
void DecodeLzwPiece(const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
                    std::uint32_t expected, void* tableScratch, LzwCursor& cursor,
                    std::uint32_t until, LzwPause pause = LzwPause::kAtCount);

// Between pieces: lets the output buffer start at the strip's byte `from` (at most `written`),
// or at the first byte a table string still starts at if that comes earlier, moving the bytes
// decoded from there on to the buffer's start and the table's strings with them; bytes before
// it are gone from the buffer. So a strip's decoded bytes need not all stay in memory: after a
// clear code the table holds no string, and only the bytes since it ever do. Does nothing once
// decoding has ended.
void SlideLzwOutput(LzwCursor& cursor, std::uint8_t* output, void* tableScratch,
                    std::uint32_t from);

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
