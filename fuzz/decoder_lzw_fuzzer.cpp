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
//
// Then LzwStripDecoder decodes the strip as rows of 1 to 256 bytes, eight times the expected
// size in all (so that strips outgrow its window), fed in pieces whose sizes are drawn from the
// strip's own bytes and asked for a few rows a call (copied out, or with bit 7 of the seed byte
// every other call taken where it decoded them); it must give the reference decoder's bytes
// over the whole input with the rest cleared, never fail where the reference succeeds, and
// write nothing outside the rows asked for.
#include <algorithm>
#include <memory>
#include <vector>

#include "codecs/codecs.h"
#include "codecs/lzw_kernels.h"
#include "codecs/lzw_strip_decoder.h"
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

  // The strip decoder, in pieces.
  const std::uint32_t rowBytes = 1 + fill;
  const std::uint32_t rows = (8 * expected + rowBytes - 1) / rowBytes;
  const std::size_t stripBytes = std::size_t{rowBytes} * rows;
  std::vector<std::uint8_t> whole(stripBytes, 0);
  const bool wholeResult = codecs::reference::DecodeLzw(input.get(), whole.data(), inputCount,
                                                        static_cast<std::uint32_t>(stripBytes));
  static codecs::LzwStripDecoder* const decoder =
      new codecs::LzwStripDecoder(cpu::SupportedSimdLevel());
  decoder->Begin(rowBytes, rows, rowBytes, (fill & 16u) != 0 ? inputCount : 0);
  std::size_t fed = 0;
  std::size_t draw = 0;  // where the next piece's size is drawn from
  auto next = [&](std::uint32_t span) {
    const std::uint32_t byte = size == 0 ? 0 : input[draw++ % size];
    return 1 + byte % span;
  };
  const std::uint32_t pieceSpan = (fill & 32u) != 0 ? 7 : 4096;
  std::unique_ptr<std::uint8_t[]> piece;
  bool lastFed = false;
  bool emptyLast = false;
  auto feed = [&] {
    // With bit 6 of the seed byte, some pieces are empty (never two in a row).
    std::size_t count = next(pieceSpan) - ((fill & 64u) != 0 && !emptyLast ? 1 : 0);
    count = std::min(count, size - fed);
    emptyLast = count == 0;
    piece = fuzz::ExactCopy(input.get() + fed, count);
    fed += count;
    lastFed = fed == size;
    decoder->Feed(piece.get(), count, lastFed);
  };
  feed();
  std::size_t done = 0;
  bool failed = false;
  bool ended = false;
  unsigned calls = 0;
  while (done < stripBytes) {
    // Once the strip ended, the rest in one call.
    const auto left = static_cast<std::uint32_t>((stripBytes - done) / rowBytes);
    const std::uint32_t n = ended ? left : std::min<std::uint32_t>(next(20), left);
    fuzz::GuardedBlock out(std::size_t{n} * rowBytes, fill);
    codecs::StripStatus status;
    // With bit 7 of the seed byte, the calls take turns at taking the rows in place.
    const bool here = (fill & 128u) != 0 && (++calls & 1u) != 0 &&
                      std::size_t{n} * rowBytes <= codecs::LzwStripDecoder::kMaxInPlaceBytes;
    const std::uint8_t* view = nullptr;
    auto decode = [&] {
      return here ? decoder->DecodeInPlace(n, &view) : decoder->Decode(out.data(), n);
    };
    while ((status = decode()) == codecs::StripStatus::kNeedsInput) {
      if (lastFed) std::abort();  // asked for more after the last piece
      feed();
    }
    if (here) std::copy_n(view, std::size_t{n} * rowBytes, out.data());
    out.CheckGuard();
    if (status == codecs::StripStatus::kFailed) failed = true;
    if (status == codecs::StripStatus::kFailed || status == codecs::StripStatus::kEnded)
      ended = true;
    if (!std::equal(out.data(), out.data() + std::size_t{n} * rowBytes, whole.data() + done))
      std::abort();
    done += std::size_t{n} * rowBytes;
  }
  if (failed && wholeResult) std::abort();
  return 0;
}
