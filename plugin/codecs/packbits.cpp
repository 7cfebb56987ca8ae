// PackBits strips (TIFF 6.0 compression 32773): one stream of control bytes over the whole
// strip, so a literal or a run may go on from one row into the next.
//
// Literals and runs are mostly a few bytes long; they are written with the fixed-size stores of
// byte_copy.h that overlap in the middle (a call to memcpy or memset costs more than the copy),
// and exactly: bytes past a cut literal or run keep what the buffer held.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codecs/byte_copy.h"
#include "codecs/codecs.h"
#include "codecs/packbits_decoder.h"
#include "cpu/compiler.h"

namespace corvelle::codecs {
namespace {

// Copies exactly kCount (17 to 128) bytes: 16 at a time, the last piece ending at the end.
template <std::uint32_t kCount>
inline void CopyFixed(std::uint8_t* to, const std::uint8_t* from) {
  static_assert(kCount > 16 && kCount <= 128);
  for (std::uint32_t at = 0; at + 16 < kCount; at += 16) CopyBlock<16>(to + at, from + at);
  CopyBlock<16>(to + kCount - 16, from + kCount - 16);
}

// A one-strip image's input is tens of megabytes that the decoder reads once, mostly from
// memory: a code's bytes are fetched only once the codes before it are decoded, and the
// hardware's prefetch alone leaves the decoder waiting for most lines. Asking for the input
// 16 KB ahead (a hint, which never faults; past the input's end it fetches nothing useful)
// keeps it arriving as fast as the decoder takes it. The commonest code, a 128-byte literal,
// takes two 64-byte lines, so each code asks for two, or every other line would be left to the
// hardware. The addresses are formed as integers, as they may lie past the input's end.
inline void Prefetch(const std::uint8_t* at) {
  constexpr std::uintptr_t kAhead = 16384;
  const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(at) + kAhead;
  CORVELLE_PREFETCH(reinterpret_cast<const void*>(ahead));
  CORVELLE_PREFETCH(reinterpret_cast<const void*>(ahead + 64));
}

// The next `want` bytes of a literal from input[in] on, as many as the input and the output
// left hold; moves `in`, `output` and `left` past those copied and returns how many are still to
// come (the rest of a literal that the piece's end or the call's rows cut).
CORVELLE_ALWAYS_INLINE std::uint32_t CopyLiteral(const std::uint8_t* input, std::size_t inputCount,
                                                 std::size_t& in, std::uint8_t*& output,
                                                 std::size_t& left, std::uint32_t want) {
  std::size_t count = want;
  if (count > inputCount - in) count = inputCount - in;
  if (count > left) count = left;
  if (count != 0) CopyBytes(output, input + in, static_cast<std::uint32_t>(count));
  in += count;
  output += count;
  left -= count;
  return want - static_cast<std::uint32_t>(count);
}

// Decodes while a whole literal or run of any length fits both the input that remains and the
// output, so nothing is ever cut. The commonest codes (literals of 127 and 128 bytes, runs of 2
// and 128) advance by constants: with their branch predicted, the position of the next control
// byte does not wait for the load of this one, and the decoding of successive codes overlaps.
// Returns the input position reached; `output`, `left` and `value` follow it.
inline std::size_t DecodeUncut(const std::uint8_t* input, std::size_t inputCount, std::size_t in,
                               std::uint8_t*& output, std::size_t& left, std::uint8_t& value) {
  // 129: a control byte and the longest literal.
  while (left >= 128 && inputCount - in >= 129) {
    Prefetch(input + in);
    const std::uint8_t control = input[in];
    if (control == 126) {
      CopyFixed<127>(output, input + in + 1);
      in += 128;
      output += 127;
      left -= 127;
    } else if (control == 127) {
      CopyFixed<128>(output, input + in + 1);
      in += 129;
      output += 128;
      left -= 128;
    } else if (control == 0xFF) {
      value = input[in + 1];
      output[0] = value;
      output[1] = value;
      in += 2;
      output += 2;
      left -= 2;
    } else if (control < 128) {
      const std::uint32_t count = std::uint32_t{control} + 1;
      CopyBytes(output, input + in + 1, count);
      in += count + 1;
      output += count;
      left -= count;
    } else if (control != 128) {
      const std::uint32_t count = 257 - std::uint32_t{control};
      value = input[in + 1];
      FillBytes(output, value, count);
      in += 2;
      output += count;
      left -= count;
    } else {
      in += 1;
    }
  }
  return in;
}

}  // namespace

void PackBitsStripDecoder::Begin(std::uint32_t rowBytes, std::uint32_t rows,
                                 std::uint32_t /*width*/, std::uint64_t /*stripBytes*/) {
  *this = PackBitsStripDecoder{};
  rowBytes_ = rowBytes;
  stripLeft_ = std::uint64_t{rowBytes} * rows;
}

void PackBitsStripDecoder::Feed(const std::uint8_t* piece, std::size_t count, bool last) {
  piece_ = piece;
  pieceCount_ = count;
  in_ = 0;
  last_ = last;
}

std::size_t PackBitsStripDecoder::Run(std::uint8_t* output, std::size_t expected) {
  if (expected == 0) return 0;
  const std::uint8_t* const input = piece_;
  const std::size_t inputCount = pieceCount_;
  std::size_t left = expected;
  std::size_t in = in_;
  // What only the last literal or run of a call can leave, kept in locals: stores through `this`
  // inside the loop would have to be repeated, the output bytes being able to alias it.
  std::uint32_t literalLeft = 0;
  std::uint32_t runLeft = 0;
  std::uint32_t pending = 0;
  std::uint8_t value = value_;
  std::uint8_t* const start = output;
  // First what the previous call or piece cut: the rest of a literal (bounded by the input that
  // remains), of a run, or a run still waiting for its byte.
  if (literal_ != 0) {
    literalLeft = CopyLiteral(input, inputCount, in, output, left, literal_);
  } else if (run_ != 0 || pendingRun_ != 0) {
    std::uint32_t run = run_;
    if (pendingRun_ != 0) {
      if (in == inputCount) {
        pending = pendingRun_;  // an empty piece: the byte is still to come
      } else {
        value = input[in++];
        run = pendingRun_;
      }
    }
    if (run != 0) {
      const std::uint32_t count = run < left ? run : static_cast<std::uint32_t>(left);
      FillBytes(output, value, count);
      output += count;
      left -= count;
      runLeft = run - count;
    }
  }
  if (literalLeft == 0 && runLeft == 0 && pending == 0) {
    in = DecodeUncut(input, inputCount, in, output, left, value);
    while (left > 0 && in < inputCount) {
      const auto control = static_cast<std::int8_t>(input[in++]);
      if (control >= 0) {
        // Literal of control + 1 bytes, cut to the input and to the output that remain; what
        // the output cuts, or the piece's end, is kept for the next call.
        literalLeft = CopyLiteral(input, inputCount, in, output, left,
                                  static_cast<std::uint32_t>(control) + 1);
      } else if (control != -128) {
        // Run: the next byte 1 - control times (2 to 128). -128 is a no-op.
        const auto run = static_cast<std::uint32_t>(1 - control);
        if (in == inputCount) {
          pending = run;  // the run's byte is in the next piece
          break;
        }
        std::uint32_t count = run;
        if (count > left) count = static_cast<std::uint32_t>(left);
        value = input[in++];
        FillBytes(output, value, count);
        output += count;
        left -= count;
        runLeft = run - count;
      }
    }
  }
  // At the end of the strip's input, a literal or a run cut by it has nothing more to give.
  if (last_ && in == inputCount) {
    literalLeft = 0;
    pending = 0;
  }
  in_ = in;
  literal_ = literalLeft;
  run_ = runLeft;
  pendingRun_ = pending;
  value_ = value;
  return static_cast<std::size_t>(output - start);
}

StripStatus PackBitsStripDecoder::Decode(std::uint8_t* out, std::uint32_t rows) {
  const std::uint64_t want = rowBytes_ * rows;
  if (over_) {
    if (want != 0) std::memset(out, 0, static_cast<std::size_t>(want));
    return StripStatus::kEnded;
  }
  std::uint64_t done = requestDone_;
  // Rows asked for past the strip's last are not the strip's: they are cleared.
  const std::uint64_t limit = std::min(want, done + stripLeft_);
  const std::size_t wrote = Run(out + done, static_cast<std::size_t>(limit - done));
  done += wrote;
  stripLeft_ -= wrote;
  if (done == limit && stripLeft_ != 0) {
    requestDone_ = 0;
    return StripStatus::kRowsDone;
  }
  if (done < limit && !last_) {
    requestDone_ = done;
    return StripStatus::kNeedsInput;
  }
  // The strip's rows are all written, or its input is used up.
  if (want != done) std::memset(out + done, 0, static_cast<std::size_t>(want - done));
  over_ = true;
  requestDone_ = 0;
  return StripStatus::kEnded;
}

std::uint32_t DecodePackBitsStrip(const std::uint8_t* input, std::uint32_t inputCount,
                                  std::uint8_t* output, std::int32_t expected) {
  if (expected <= 0) return 0;
  PackBitsStripDecoder decoder;
  decoder.Feed(input, inputCount, true);
  return static_cast<std::uint32_t>(decoder.Run(output, static_cast<std::size_t>(expected)));
}

}  // namespace corvelle::codecs
