// Result codes of xImportEntry (numbers shared with corvelle-host) and the selector numbers the
// host sends.
#pragma once

#include <cstdint>

#include "facts/result_codes.h"

namespace corvelle {

// Fixed answers to selectors 0, 28 and 36; their meaning is the host's.
inline constexpr std::int32_t kAnswerSelector0 = 400;
inline constexpr std::int32_t kAnswerSelector28 = 100;
inline constexpr std::int32_t kAnswerSelector36 = 101;

enum ImportSelector : std::uint32_t {
  kSelectorShutdown = 1,
  kSelectorCloseFile = 8,
  kSelectorDisposeFile = 9,
  kSelectorGetDescription = 12,
  kSelectorGetFormat = 14,
  kSelectorGetPixelFormat = 27,
  kSelectorGetImageInfo = 37,
  kSelectorOpenFile = 39,
  kSelectorGetFrameSize = 45,
  kSelectorImportFrame = 47,
};

}  // namespace corvelle
