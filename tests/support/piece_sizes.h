// Piece sizes for the suites that run imports with compressed strips read in pieces of a size
// drawn from their input (test builds with CORVELLE_PIECE_SIZE_HOOK): from one byte, where every
// literal, run and code is cut, to more than most strips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvelle::testing {

// A piece size drawn from `bytes` (the same bytes give the same size).
inline std::size_t PieceBytesDrawnFrom(const std::uint8_t* bytes, std::size_t count,
                                       std::uint32_t salt = 0) {
  std::uint32_t hash = 2166136261u ^ salt;
  for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  static constexpr std::size_t kSizes[] = {1, 2, 3, 7, 64, 509, 4096, 70000};
  return kSizes[(hash >> 8) % (sizeof kSizes / sizeof kSizes[0])];
}
inline std::size_t PieceBytesDrawnFrom(const std::vector<std::uint8_t>& bytes,
                                       std::uint32_t salt = 0) {
  return PieceBytesDrawnFrom(bytes.data(), bytes.size(), salt);
}

// The environment variable through which a test build's plug-in library takes the piece size
// (the linked library takes frame::testing::SetStripPieceBytes).
inline constexpr const char* kPieceBytesVariable = "CORVELLE_STRIP_PIECE_BYTES";

}  // namespace corvelle::testing
