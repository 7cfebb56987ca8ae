// PackBits strips (TIFF 6.0 compression 32773): one stream of control bytes over the whole
// strip, so a literal or a run may go on from one row into the next.
#include <cstring>

#include "codecs/codecs.h"

namespace corvelle::codecs {

void DecodePackBitsStrip(const std::uint8_t* input, std::uint32_t inputCount,
                         std::uint8_t* output, std::int32_t expected) {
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
      std::memcpy(output, input + in, count);
      in += count;
      output += count;
      left -= count;
    } else if (control != -128) {
      // Run: the next byte 1 - control times (2 to 128). -128 is a no-op.
      if (in == inputCount) return;
      std::uint32_t count = static_cast<std::uint32_t>(1 - control);
      if (count > left) count = left;
      std::memset(output, input[in++], count);
      output += count;
      left -= count;
    }
  }
}

}  // namespace corvelle::codecs
