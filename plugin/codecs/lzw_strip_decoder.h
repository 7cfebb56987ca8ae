// The LZW strip decoder (TIFF compression 5): resumable, fed a strip's compressed bytes a piece
// at a time, asked for its decoded rows a few at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/lzw_history.h"
#include "codecs/strip_decoder.h"
#include "cpu/cpu.h"

namespace corvelle::codecs {

// MSB-first codes of 9 to 12 bits with early change, clear code 256, end code 257. The strip
// ends at the end code, once its rows are all written, or when its last piece is used up (all
// kEnded); an invalid code fails it (kFailed). Either way its rows from the first byte not
// decoded on come out cleared.
//
// All its state lies in the object, which is large (its window of decoded bytes and its table,
// just under 1000 KiB: see kStateBytes): allocate it once and reuse it for every strip. It allocates
// nothing, reads no byte at or past those fed, and writes only the rows asked for.
class LzwStripDecoder {
 public:
  // About the size of the object, for a caller that budgets its memory.
  static constexpr std::size_t kStateBytes = sizeof(lzw::History);
  static_assert(kStateBytes < 1000u << 10);

  // The builds of cpu::ActiveSimdLevel(), or of `level` (tests name one).
  LzwStripDecoder();
  explicit LzwStripDecoder(cpu::SimdLevel level);
  LzwStripDecoder(const LzwStripDecoder&) = delete;
  LzwStripDecoder& operator=(const LzwStripDecoder&) = delete;

  // Starts a strip whose decoded bytes are `rows` rows of `rowBytes` bytes (`width` is not
  // needed). Forgets any strip before. `stripBytes`, the strip's compressed size where known
  // (its byte count), picks the build that suits the strip; the bytes decoded do not depend on
  // it.
  void Begin(std::uint32_t rowBytes, std::uint32_t rows, std::uint32_t width,
             std::uint64_t stripBytes = 0);
  // The strip's next compressed bytes; `last` when the strip has no more. The bytes stay the
  // caller's and unchanged until Decode returns kNeedsInput (after that the caller reuses its
  // buffer for the next piece). A piece may be empty (count 0), e.g. the last one.
  void Feed(const std::uint8_t* piece, std::size_t count, bool last);
  // Writes the strip's next `rows` rows (rowBytes apart, contiguous) into `out`. After
  // kNeedsInput call again with the same `out` and `rows` once fed. After kEnded/kFailed,
  // further calls clear the rows asked for and return the same status. Never writes outside
  // out[0, rows*rowBytes), never reads at or past the bytes fed, allocates nothing.
  [[nodiscard]] StripStatus Decode(std::uint8_t* out, std::uint32_t rows);

  // The most bytes DecodeInPlace gives at once: what the window holds past the history a slide
  // keeps.
  static constexpr std::uint32_t kMaxInPlaceBytes = lzw::kWindowBytes - lzw::kKeptHistoryBytes;
  // Decode without the copy: the strip's next `rows` rows (at most kMaxInPlaceBytes) decoded in
  // the decoder's own window, *view pointing at them, rowBytes apart; they stay there unchanged
  // until the next call of any of its functions, and must not be written (later strings are
  // copied from them). Statuses and rows as Decode's (more rows than kMaxInPlaceBytes hold fail
  // at once, decoding nothing); the two may take turns between calls that end on other than
  // kNeedsInput.
  [[nodiscard]] StripStatus DecodeInPlace(std::uint32_t rows, const std::uint8_t** view);

 private:
  // Bytes of a piece's end held over for the next: a code cut at a piece's end is at most 3
  // bytes, and a piece's first bytes join them so that the code reads whole.
  static constexpr std::uint32_t kCarryBytes = 32;

  explicit LzwStripDecoder(const lzw::Builds& builds);
  StripStatus RunTo(std::uint32_t target);
  void Slide();
  [[nodiscard]] bool SlidesCheaply() const;
  void FindPrefixes();

  lzw::Builds builds_;
  lzw::Build build_ = nullptr;      // the build the strip decodes with now
  lzw::Build untracked_ = nullptr;  // the strip's build, and the same recording prefix codes
  lzw::Build tracked_ = nullptr;
  std::uint32_t trackedClears_ = 0;  // clear codes read when build_ became tracked_
  lzw::Run run_{};
  std::uint64_t stripBytes_ = 0;   // the strip's decoded size
  std::uint64_t windowStart_ = 0;  // the strip's byte at window[0]
  std::uint64_t callDone_ = 0;     // bytes of the current Decode call's rows written
  std::uint32_t rowBytes_ = 0;
  std::uint32_t emitted_ = 0;  // window bytes from here on are not handed out yet
  // The input: the piece fed, or (inCarry_) the carry, its first carried_ bytes held over and
  // the rest the piece's first pieceTaken_ bytes.
  const std::uint8_t* piece_ = nullptr;
  std::size_t pieceCount_ = 0;
  std::uint64_t bits_ = 0;  // the next code's first bit in the carry (inCarry_) or the piece
  std::size_t pieceTaken_ = 0;
  std::uint32_t carryCount_ = 0;
  std::uint32_t carried_ = 0;
  bool inCarry_ = false;
  bool last_ = false;
  StripStatus ended_ = StripStatus::kNeedsInput;  // kEnded or kFailed once the strip ended
  std::uint8_t carry_[kCarryBytes] = {};
  lzw::History history_;
};

}  // namespace corvelle::codecs
