// DecodeLzwStrip on arbitrary strips. The first 3 bytes give the expected output size (below
// 128 KiB), the next the seed of the output buffer's former contents (varied bytes, so that any
// byte the decoder fails to leave as it was shows) and the fill of the table scratch; the rest is
// the strip. Aborts when the decoder strays outside its buffers or differs from the reference
// decoder in result or bytes, or when the strip decoded in pieces (their sizes, where they
// pause and whether the output slides on between them also taken from the seed byte) differs
// from one call in result, bytes or count. Where the machine's widest level has builds of its
// own (LzwKernelsFor: an AVX-512 build for strips of long strings), the strip is decoded once
// more on the portable builds, which must give the same result, bytes and count, and the pieces
// run on the portable builds when the seed byte's bit 3 is set.
#include <algorithm>
#include <vector>

#include "codecs/codecs.h"
#include "codecs/lzw_kernels.h"
#include "cpu/cpu.h"
#include "decoder_fuzz_support.h"
#include "reference_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvelle;
  const std::uint32_t expected = fuzz::TakeNumber(data, size, 3) % (1u << 17);
  const auto fill = static_cast<std::uint8_t>(fuzz::TakeNumber(data, size, 1));
  const auto input = fuzz::ExactCopy(data, size);
  const auto inputCount = static_cast<std::uint32_t>(size);

  fuzz::GuardedBlock fast(expected, fill);
  fuzz::GuardedBlock reference(expected, fill);
  fast.FillVaried(fill);
  reference.FillVaried(fill);
  std::vector<std::uint8_t> scratch(codecs::kLzwScratchBytes, fill);
  std::uint32_t written = 0;
  const codecs::LzwKernels wide = codecs::LzwKernelsFor(cpu::SupportedSimdLevel());
  const codecs::LzwKernels portable = codecs::LzwKernelsFor(cpu::SimdLevel::kBaseline);
  const bool fastResult = codecs::DecodeLzwStripWith(wide, input.get(), fast.data(), inputCount,
                                                     expected, scratch.data(), &written);
  const bool referenceResult =
      codecs::reference::DecodeLzw(input.get(), reference.data(), inputCount, expected);
  fast.CheckGuard();
  if (fastResult != referenceResult || !fast.SameOutside(reference, written, codecs::kLzwTailBytes))
    std::abort();

  const bool twoPaths = wide.longStrings != portable.longStrings;
  if (twoPaths) {
    fuzz::GuardedBlock plain(expected, fill);
    plain.FillVaried(fill);
    std::vector<std::uint8_t> plainScratch(codecs::kLzwScratchBytes, fill);
    std::uint32_t plainWritten = 0;
    const bool plainResult = codecs::DecodeLzwStripWith(
        portable, input.get(), plain.data(), inputCount, expected, plainScratch.data(),
        &plainWritten);
    plain.CheckGuard();
    if (plainResult != fastResult || plainWritten != written ||
        !plain.SameOutside(fast, written, codecs::kLzwTailBytes)) {
      std::abort();
    }
  }

  const codecs::LzwKernels& piecesKernels = (fill & 8u) != 0 ? portable : wide;
  fuzz::GuardedBlock pieces(expected, fill);
  pieces.FillVaried(fill);
  codecs::LzwCursor cursor;
  const std::uint32_t step = 1u + fill * 37u % 4001u;
  const auto pause = (fill & 2u) != 0 ? codecs::LzwPause::kAtClear : codecs::LzwPause::kAtCount;
  const bool slide = (fill & 4u) != 0;
  std::vector<std::uint8_t> strip(expected);  // the bytes that slid out of the buffer
  while (cursor.progress == codecs::LzwProgress::kGoesOn) {
    codecs::DecodeLzwPieceWith(piecesKernels, input.get(), pieces.data(), inputCount, expected,
                               scratch.data(), cursor, cursor.written + step, pause);
    if (slide && cursor.progress == codecs::LzwProgress::kGoesOn) {
      const std::uint32_t shift = cursor.shift;
      std::copy(pieces.data(), pieces.data() + (cursor.written - shift), strip.begin() + shift);
      codecs::SlideLzwOutput(cursor, pieces.data(), scratch.data(), cursor.written);
    }
  }
  pieces.CheckGuard();
  if ((cursor.progress == codecs::LzwProgress::kDone) != fastResult || cursor.written != written)
    std::abort();
  if (slide) {
    std::copy(pieces.data(), pieces.data() + (cursor.written - cursor.shift),
              strip.begin() + cursor.shift);
    if (!std::equal(strip.begin(), strip.begin() + written, fast.data())) std::abort();
  } else if (!pieces.SameOutside(fast, written, codecs::kLzwTailBytes)) {
    std::abort();
  }
  return 0;
}
