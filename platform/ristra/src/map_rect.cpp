// MapRect: a rectangle from one coordinate space to another, each axis scaled by the ratio of
// the two spaces' sizes.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ristra/ristra.h"

namespace {

#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 Wide;  // __extension__: a compiler extension, on purpose
#endif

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
#if defined(__SIZEOF_INT128__)
    const Wide product = static_cast<Wide>(offset) * toSize;
    Wide quotient = product / fromSize;
    if ((product % fromSize != 0) && ((product < 0) != (fromSize < 0))) --quotient;
    mapped = static_cast<std::int64_t>(std::clamp<Wide>(quotient, INT64_MIN / 2, INT64_MAX / 2));
#else
    const long double exact = static_cast<long double>(offset) * toSize / fromSize;
    mapped = static_cast<std::int64_t>(std::floor(std::clamp<long double>(exact, -4e18L, 4e18L)));
#endif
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
