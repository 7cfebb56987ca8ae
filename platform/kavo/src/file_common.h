// What both file implementations share: the values of File::Create and the checks of a request
// that do not depend on the operating system.
#pragma once

#include <cstdint>

#include "lunetta/lunetta.h"

namespace Kavo::detail {

inline constexpr std::intptr_t kClosedHandle = -1;  // also the value of INVALID_HANDLE_VALUE
inline constexpr std::uint32_t kAccessRead = 1;
inline constexpr std::uint32_t kAccessWrite = 2;
inline constexpr std::uint32_t kOpenExisting = 8;

// A request any implementation refuses: a disposition other than "open existing", an empty path,
// or a path with a 0 unit inside (the system would open a different, shorter path).
inline bool RefusedRequest(const Lunetta::UTF16String& path, std::uint32_t disposition) {
  if (disposition != kOpenExisting || path.empty()) return true;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path.c_str()[i] == 0) return true;
  }
  return false;
}

}  // namespace Kavo::detail
