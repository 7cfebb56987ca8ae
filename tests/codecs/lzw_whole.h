// The LZW strip decoder over a whole strip at once, and the reference decoder's bytes as the
// strip decoder gives them (the bytes it did not decode cleared), for the tests that compare
// the two on whole strips.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec_streams.h"
#include "codecs/lzw_strip_decoder.h"
#include "reference_codecs.h"

namespace corvelle::codecs::testing {

// `inputCount` bytes fed as the strip's one and last piece, its `expected` bytes asked for as
// one-byte rows in one call: the status that call ends on, the bytes in output[0, expected).
inline StripStatus DecodeLzwWhole(LzwStripDecoder& decoder, const std::uint8_t* input,
                                  std::size_t inputCount, std::uint8_t* output,
                                  std::uint32_t expected) {
  decoder.Begin(1, expected, 1, inputCount);
  decoder.Feed(input, inputCount, true);
  return decoder.Decode(output, expected);
}

// What the reference decoder makes of the same strip: its result, the bytes it wrote, and the
// strip's `expected` bytes with those it did not write cleared.
struct ReferenceLzw {
  bool result;
  std::uint32_t written;
  Bytes bytes;
};
inline ReferenceLzw DecodeReferenceLzw(const std::uint8_t* input, std::size_t inputCount,
                                       std::uint32_t expected) {
  ReferenceLzw ref{false, 0, Bytes(expected, 0)};
  ref.result = reference::DecodeLzw(input, ref.bytes.data(),
                                    static_cast<std::uint32_t>(inputCount), expected, &ref.written);
  return ref;
}

// How the strip decoder's status stands to the reference's result: a strip that fails had a
// false result, and one that gave its rows a true one. (A strip that ends, kEnded, may have
// either: the end code, or the input used up.)
inline bool StatusFitsResult(StripStatus status, bool result) {
  if (status == StripStatus::kFailed) return !result;
  if (status == StripStatus::kRowsDone) return result;
  return status == StripStatus::kEnded;
}

}  // namespace corvelle::codecs::testing
