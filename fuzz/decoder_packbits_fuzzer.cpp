// DecodePackBitsStrip on arbitrary strips. The first 3 bytes give the expected output size
// (a magnitude below 64 KiB, negative when the lowest bit is set), the next the fill of the
// output buffer; the rest is the strip. Aborts when the decoder strays outside its buffers or
// differs from the reference decoder. The strip is then decoded by PackBitsStripDecoder in pieces
// whose sizes, and in requests whose row counts, are drawn from the strip itself (rows of 1 + fill
// % 16 bytes, enough to hold the expected size), each piece in a block of exactly its size that
// is freed once the decoder asks for the next: the bytes must be those of one whole call over
// those rows, with the bytes it did not reach cleared.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "codecs/codecs.h"
#include "codecs/packbits_decoder.h"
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

  // The whole call's bytes with those it did not reach cleared, over whole rows.
  const std::uint32_t rowBytes = 1u + fill % 16u;
  const auto rows = static_cast<std::uint32_t>((outputSize + rowBytes - 1) / rowBytes);
  std::vector<std::uint8_t> whole(std::size_t{rows} * rowBytes, 0);
  const std::uint32_t wholeCount = codecs::DecodePackBitsStrip(
      input.get(), inputCount, whole.data(), static_cast<std::int32_t>(whole.size()));
  fuzz::PieceCutter cutter(input.get(), size);
  codecs::PackBitsStripDecoder decoder;
  decoder.Begin(rowBytes, rows, 0);
  std::size_t at = 0;
  for (std::uint32_t row = 0; row < rows;) {
    const std::uint32_t ask = std::min(rows - row, cutter.Rows());
    fuzz::GuardedBlock out(std::size_t{ask} * rowBytes, static_cast<std::uint8_t>(~fill));
    codecs::StripStatus status;
    while ((status = decoder.Decode(out.data(), ask)) == codecs::StripStatus::kNeedsInput) {
      if (!cutter.FeedNext(decoder)) std::abort();  // asked for more after the last piece
    }
    out.CheckGuard();
    if (status == codecs::StripStatus::kFailed ||
        !std::equal(out.data(), out.data() + std::size_t{ask} * rowBytes, whole.begin() + at)) {
      std::abort();
    }
    at += std::size_t{ask} * rowBytes;
    row += ask;
    if ((status == codecs::StripStatus::kEnded) != (row == rows || at > wholeCount)) std::abort();
  }
  return 0;
}
