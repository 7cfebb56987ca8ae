// LzwStripDecoder on arbitrary strips. The first 3 bytes give the expected output size (below
// 128 KiB), the next a seed byte for the output buffer's former contents (varied bytes, so that
// any byte the decoder fails to write or clear shows) and the choices below; the rest is the
// strip.
//
// First the whole strip as one piece, its expected bytes as one-byte rows asked for in one call,
// at the machine's widest level and on the portable builds: each must give the reference
// decoder's bytes with the rest cleared, a status that fits the reference's result (kFailed
// only where it fails, kRowsDone only where it succeeds), the same status as the other, and
// write nothing outside the rows.
//
// Then the strip as rows of 1 to 256 bytes, eight times the expected size in all (so that
// strips outgrow its window), fed in pieces whose sizes are drawn from the strip's own bytes
// and asked for a few rows a call (copied out, or with bit 7 of the seed byte every other call
// taken where it decoded them); it must give the reference decoder's bytes over the whole
// input with the rest cleared, never fail where the reference succeeds, and write nothing
// outside the rows asked for.
#include <algorithm>
#include <memory>
#include <vector>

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

  static codecs::LzwStripDecoder* const decoder =
      new codecs::LzwStripDecoder(cpu::SupportedSimdLevel());
  static codecs::LzwStripDecoder* const portable =
      new codecs::LzwStripDecoder(cpu::SimdLevel::kBaseline);

  // The whole strip in one call.
  std::vector<std::uint8_t> reference(expected, 0);
  const bool referenceResult =
      codecs::reference::DecodeLzw(input.get(), reference.data(), inputCount, expected);
  codecs::StripStatus statuses[2] = {};
  for (int i = 0; i < 2; ++i) {
    codecs::LzwStripDecoder& whole = i == 0 ? *decoder : *portable;
    fuzz::GuardedBlock out(expected, fill);
    out.FillVaried(fill);
    whole.Begin(1, expected, 1, (fill & 16u) != 0 ? inputCount : 0);
    whole.Feed(input.get(), size, true);
    statuses[i] = whole.Decode(out.data(), expected);
    out.CheckGuard();
    if (!std::equal(reference.begin(), reference.end(), out.data())) std::abort();
  }
  if (statuses[0] != statuses[1] || statuses[0] == codecs::StripStatus::kNeedsInput) std::abort();
  if (statuses[0] == codecs::StripStatus::kFailed && referenceResult) std::abort();
  if (statuses[0] == codecs::StripStatus::kRowsDone && !referenceResult) std::abort();

  // The strip decoder, in pieces.
  const std::uint32_t rowBytes = 1 + fill;
  const std::uint32_t rows = (8 * expected + rowBytes - 1) / rowBytes;
  const std::size_t stripBytes = std::size_t{rowBytes} * rows;
  std::vector<std::uint8_t> whole(stripBytes, 0);
  const bool wholeResult = codecs::reference::DecodeLzw(input.get(), whole.data(), inputCount,
                                                        static_cast<std::uint32_t>(stripBytes));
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
