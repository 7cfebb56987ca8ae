// DecodeModifiedHuffmanStrip on arbitrary strips. The first 2 bytes give the width, the next the
// rows (up to 63); the rest is the strip. Aborts when the decoder strays outside its buffers or
// differs from the bit-by-bit reference decoder in result or bytes. The decoder ORs black runs
// into whole 64-bit words, and a word ORed with 0 past the output leaves the guard as it was, so
// the strip is decoded once more into a block of exactly the output's size, where
// AddressSanitizer sees any access past the end. Then ModifiedHuffmanStripDecoder decodes it in
// pieces whose sizes, and in requests whose row counts, are drawn from the strip itself, into
// blocks that hold a fill: the rows and the status must be the whole call's.
#include <algorithm>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/modified_huffman_decoder.h"
#include "decoder_fuzz_support.h"
#include "reference_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvelle;
  const auto width = static_cast<std::uint16_t>(fuzz::TakeNumber(data, size, 2));
  const auto rows = static_cast<std::uint16_t>(fuzz::TakeNumber(data, size, 1) % 64);
  const auto input = fuzz::ExactCopy(data, size);
  const auto inputCount = static_cast<std::uint32_t>(size);
  const std::size_t outputSize = std::size_t{rows} * ((width + 7u) / 8u);

  fuzz::GuardedBlock fast(outputSize, 0);
  fuzz::GuardedBlock reference(outputSize, 0);
  const bool fastResult =
      codecs::DecodeModifiedHuffmanStrip(input.get(), fast.data(), inputCount, rows, width);
  const bool referenceResult = codecs::reference::DecodeModifiedHuffman(
      input.get(), reference.data(), inputCount, rows, width);
  fast.CheckGuard();
  if (fastResult != referenceResult || !fast.SameAs(reference)) std::abort();
  const std::unique_ptr<std::uint8_t[]> tight(new std::uint8_t[outputSize]());
  const bool tightResult =
      codecs::DecodeModifiedHuffmanStrip(input.get(), tight.get(), inputCount, rows, width);
  if (tightResult != fastResult ||
      (outputSize > 0 && std::memcmp(tight.get(), fast.data(), outputSize) != 0)) {
    std::abort();
  }

  const std::uint32_t rowBytes = (width + 7u) / 8u;
  fuzz::PieceCutter cutter(input.get(), size);
  codecs::ModifiedHuffmanStripDecoder decoder;
  decoder.Begin(rowBytes, rows, width);
  codecs::StripStatus status = codecs::StripStatus::kEnded;
  std::size_t at = 0;
  for (std::uint32_t row = 0; row < rows;) {
    const std::uint32_t ask = std::min<std::uint32_t>(rows - row, cutter.Rows());
    fuzz::GuardedBlock out(std::size_t{ask} * rowBytes, 0xC3);
    while ((status = decoder.Decode(out.data(), ask)) == codecs::StripStatus::kNeedsInput) {
      if (!cutter.FeedNext(decoder)) std::abort();  // asked for more after the last piece
    }
    out.CheckGuard();
    if (std::size_t{ask} * rowBytes != 0 &&
        std::memcmp(out.data(), fast.data() + at, std::size_t{ask} * rowBytes) != 0) {
      std::abort();
    }
    at += std::size_t{ask} * rowBytes;
    row += ask;
    if (status != codecs::StripStatus::kRowsDone) break;
  }
  if (rows != 0 && (status == codecs::StripStatus::kEnded) != fastResult) std::abort();
  return 0;
}
