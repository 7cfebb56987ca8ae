// PackBits strips (TIFF 6.0 compression 32773): one stream of control bytes over the whole
// strip, so a literal or a run may go on from one row into the next.
//
// Literals and runs are mostly a few bytes long; they are written with fixed-size stores that
// overlap in the middle (a call to memcpy or memset costs more than the copy), and exactly:
// bytes past a cut literal or run keep what the buffer held.
#include <cstring>

#include "codecs/codecs.h"

namespace corvelle::codecs {
namespace {

template <std::size_t kBytes>
inline void CopyPiece(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t piece[kBytes];
  std::memcpy(piece, from, kBytes);
  std::memcpy(to, piece, kBytes);
}

// Copies `count` (1 to 128) bytes between separate buffers.
inline void CopyBytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count) {
  if (count <= 3) {
    // Positions 0, count / 2 and count - 1 cover 1, 2 or 3 bytes.
    to[0] = from[0];
    to[count >> 1] = from[count >> 1];
    to[count - 1] = from[count - 1];
  } else if (count <= 8) {
    CopyPiece<4>(to, from);
    CopyPiece<4>(to + count - 4, from + count - 4);
  } else if (count <= 16) {
    CopyPiece<8>(to, from);
    CopyPiece<8>(to + count - 8, from + count - 8);
  } else {
    // 17 to 128 bytes: 16 at a time, the last piece ending exactly at the end.
    for (std::uint32_t at = 0; at + 16 < count; at += 16) CopyPiece<16>(to + at, from + at);
    CopyPiece<16>(to + count - 16, from + count - 16);
  }
}

// Writes `value` `count` (1 to 128; a run cut by the expected count may be 1) times.
inline void FillBytes(std::uint8_t* to, std::uint8_t value, std::uint32_t count) {
  if (count <= 3) {
    to[0] = value;
    to[count >> 1] = value;
    to[count - 1] = value;
    return;
  }
  if (count <= 8) {
    const std::uint32_t four = 0x01010101u * value;
    std::memcpy(to, &four, 4);
    std::memcpy(to + count - 4, &four, 4);
    return;
  }
  std::uint8_t sixteen[16];
  std::memset(sixteen, value, sizeof sixteen);
  if (count <= 16) {
    std::memcpy(to, sixteen, 8);
    std::memcpy(to + count - 8, sixteen, 8);
    return;
  }
  for (std::uint32_t at = 0; at + 16 < count; at += 16) std::memcpy(to + at, sixteen, 16);
  std::memcpy(to + count - 16, sixteen, 16);
}

}  // namespace

void DecodePackBitsStrip(const std::uint8_t* input, std::uint32_t inputCount, std::uint8_t* output,
                         std::int32_t expected) {
  if (expected <= 0) return;
  std::uint32_t left = static_cast<std::uint32_t>(expected);
  std::uint32_t in = 0;
  while (left > 0 && in < inputCount) {
    const auto control = static_cast<std::int8_t>(input[in++]);
    if (control >= 0) {
      // Literal of control + 1 bytes, cut to the input and to the output that remain.
      std::uint32_t count = static_cast<std::uint32_t>(control) + 1;
      if (count > inputCount - in) count = inputCount - in;
      if (count > left) count = left;
      if (count == 0) return;  // the input ended right after the control byte
      CopyBytes(output, input + in, count);
      in += count;
      output += count;
      left -= count;
    } else if (control != -128) {
      // Run: the next byte 1 - control times (2 to 128). -128 is a no-op.
      if (in == inputCount) return;
      std::uint32_t count = static_cast<std::uint32_t>(1 - control);
      if (count > left) count = left;
      FillBytes(output, input[in++], count);
      output += count;
      left -= count;
    }
  }
}

}  // namespace corvelle::codecs
