// MapRect: a rectangle from one coordinate space to another, each axis scaled by the ratio of
// the two spaces' sizes.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ristra/ristra.h"

namespace {

// floor(a * b / d) for |a|, |b|, |d| below 2^33 and d nonzero, clamped to +-2^62, in 64-bit
// arithmetic: a's magnitude is split at bit 17, so each partial product (below 2^50) and the
// remainder carried between the two divisions (below 2^33, shifted up 17 bits) fit.
std::int64_t FloorMulDiv(std::int64_t a, std::int64_t b, std::int64_t d) {
  constexpr std::int64_t kLimit = INT64_MAX / 2;
  const bool negative = ((a < 0) != (b < 0)) != (d < 0);
  const std::uint64_t ua =
      a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
  const std::uint64_t ub =
      b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  const std::uint64_t ud =
      d < 0 ? 0 - static_cast<std::uint64_t>(d) : static_cast<std::uint64_t>(d);
  const std::uint64_t high = (ua >> 17) * ub;
  const std::uint64_t highQuotient = high / ud;
  // The whole quotient is at least highQuotient * 2^17, past the limit from 2^45 on.
  if (highQuotient >= (std::uint64_t{1} << 45)) return negative ? -kLimit - 1 : kLimit;
  const std::uint64_t low = ((high % ud) << 17) + (ua & 0x1FFFF) * ub;
  const std::uint64_t quotient = (highQuotient << 17) + low / ud;
  const bool inexact = low % ud != 0;
  if (!negative) return std::min<std::uint64_t>(quotient, kLimit);
  if (quotient > static_cast<std::uint64_t>(kLimit)) return -kLimit - 1;
  return -static_cast<std::int64_t>(quotient) - (inexact ? 1 : 0);
}

// Maps one coordinate. The result is rounded down (towards minus infinity) and kept within the
// 32-bit range; no intermediate value overflows.
std::int32_t MapCoordinate(std::int32_t value, std::int32_t fromStart, std::int32_t fromEnd,
                           std::int32_t toStart, std::int32_t toEnd) {
  const std::int64_t fromSize = static_cast<std::int64_t>(fromEnd) - fromStart;
  const std::int64_t toSize = static_cast<std::int64_t>(toEnd) - toStart;
  const std::int64_t offset = static_cast<std::int64_t>(value) - fromStart;
  std::int64_t mapped = offset;
  if (fromSize != 0 && fromSize != toSize) {
    // |offset| and |toSize| are below 2^33, so the product needs up to 67 bits.
    mapped = FloorMulDiv(offset, toSize, fromSize);
  }
  mapped += toStart;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(mapped, INT32_MIN, INT32_MAX));
}

}  // namespace

extern "C" {

void MapRect(VexlRect* rect, const VexlRect* from, const VexlRect* to) {
  if (rect == nullptr || from == nullptr || to == nullptr) return;
  rect->left = MapCoordinate(rect->left, from->left, from->right, to->left, to->right);
  rect->right = MapCoordinate(rect->right, from->left, from->right, to->left, to->right);
  rect->top = MapCoordinate(rect->top, from->top, from->bottom, to->top, to->bottom);
  rect->bottom = MapCoordinate(rect->bottom, from->top, from->bottom, to->top, to->bottom);
}

}  // extern "C"
