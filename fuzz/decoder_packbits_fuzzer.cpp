// DecodePackBitsStrip on arbitrary strips. The first 3 bytes give the expected output size
// (a magnitude below 64 KiB, negative when the lowest bit is set), the next the fill of the
// output buffer; the rest is the strip. Aborts when the decoder strays outside its buffers or
// differs from the reference decoder. The strip is decoded in pieces as well (of 1 + fill bytes,
// from one cursor), which must give the same bytes and the same count.
#include <algorithm>
#include <cstdlib>

#include "codecs/codecs.h"
#include "decoder_fuzz_support.h"
#include "reference_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvelle;
  const std::uint32_t number = fuzz::TakeNumber(data, size, 3);
  const auto magnitude = static_cast<std::int32_t>((number >> 1) % (1u << 16));
  const std::int32_t expected = (number & 1) != 0 ? -magnitude : magnitude;
  const auto fill = static_cast<std::uint8_t>(fuzz::TakeNumber(data, size, 1));
  const auto input = fuzz::ExactCopy(data, size);
  const auto inputCount = static_cast<std::uint32_t>(size);
  const std::size_t outputSize = expected > 0 ? static_cast<std::size_t>(expected) : 0;

  fuzz::GuardedBlock fast(outputSize, fill);
  fuzz::GuardedBlock reference(outputSize, fill);
  const std::uint32_t count =
      codecs::DecodePackBitsStrip(input.get(), inputCount, fast.data(), expected);
  codecs::reference::DecodePackBits(input.get(), inputCount, reference.data(), expected);
  fast.CheckGuard();
  if (!fast.SameAs(reference) || count > outputSize) std::abort();

  fuzz::GuardedBlock pieces(outputSize, fill);
  codecs::PackBitsCursor cursor;
  const std::size_t piece = std::size_t{fill} + 1;
  std::size_t total = 0;
  for (std::size_t at = 0; at < outputSize; at += piece) {
    const auto pieceSize = static_cast<std::int32_t>(std::min(piece, outputSize - at));
    const std::uint32_t got =
        codecs::DecodePackBitsPiece(input.get(), inputCount, cursor, pieces.data() + at, pieceSize);
    if (got > static_cast<std::uint32_t>(pieceSize) || (got != 0 && total != at)) std::abort();
    total += got;
  }
  pieces.CheckGuard();
  if (!pieces.SameAs(reference) || total != count) std::abort();
  return 0;
}
