// Undoing TIFF 6.0 predictor 2 (horizontal differencing) on 8-bit samples.
//
// Each sample after a row's first pixel is stored as its difference from the sample one pixel
// to the left in the same channel; restoring adds the restored left neighbour back, modulo 256.
// Rows are independent. Over a row of c-sample pixels that is a prefix sum with a stride of c
// bytes (the first pixel is its own sum), which the scalar loops compute a byte at a time along
// one dependency chain per channel.
//
// The vector loops (x86-64 with GCC or Clang, chosen at run time) take 16 or 32 bytes at a time.
// Inside a vector the stride-c prefix sum is a few shift-and-add steps (shifts of c, 2c, 4c, ...
// bytes, within each 16-byte lane). What the bytes before the vector add to it is a "carry"
// vector that holds, at every byte, the running value of that byte's channel; the carry for the
// next vector is the carry moved to the next vector's channel order plus the vector's own sums
// at its last c bytes, both single shuffles. So the only chain from vector to vector is a
// shuffle and an add, and the sums inside a vector do not wait for it. The results are the same
// bytes as the scalar loops', the additions being the same ones modulo 256 in another order.
//
// The AVX2 loop is not built by GCC for Windows, which cannot keep 32-byte stack slots aligned
// on Win64 (an AVX spill could fault); the SSSE3 loop's 16-byte vectors need no more than the
// ABI's stack alignment.
#include <array>
#include <cstddef>

#include "codecs/codecs.h"
#include "codecs/predictor_paths.h"
#include "cpu/cpu.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define CORVELLE_PREDICTOR_SSSE3 1
#if !(defined(_WIN32) && !defined(__clang__))
#define CORVELLE_PREDICTOR_AVX2 1
#endif
#include <immintrin.h>
#endif

namespace corvelle::codecs {
namespace {

void UndoRowGrey(std::uint8_t* row, std::size_t width) {
  std::uint8_t value = row[0];
  for (std::size_t x = 1; x < width; ++x) {
    value = static_cast<std::uint8_t>(value + row[x]);
    row[x] = value;
  }
}

template <std::size_t kChannels>
void UndoRowFixed(std::uint8_t* row, std::size_t width) {
  std::uint8_t value[kChannels];
  for (std::size_t c = 0; c < kChannels; ++c) value[c] = row[c];
  for (std::size_t x = 1; x < width; ++x) {
    std::uint8_t* pixel = row + x * kChannels;
    for (std::size_t c = 0; c < kChannels; ++c) {
      value[c] = static_cast<std::uint8_t>(value[c] + pixel[c]);
      pixel[c] = value[c];
    }
  }
}

void UndoRowAny(std::uint8_t* row, std::size_t width, std::size_t channels) {
  const std::size_t end = width * channels;
  for (std::size_t i = channels; i < end; ++i) {
    row[i] = static_cast<std::uint8_t>(row[i] + row[i - channels]);
  }
}

void UndoRowsScalar(std::uint8_t* buffer, std::uint32_t rows, std::size_t width,
                    std::size_t channels) {
  const std::size_t rowBytes = width * channels;
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::uint8_t* row = buffer + r * rowBytes;
    switch (channels) {
      case 1:
        UndoRowGrey(row, width);
        break;
      case 3:
        UndoRowFixed<3>(row, width);
        break;
      case 4:
        UndoRowFixed<4>(row, width);
        break;
      default:
        UndoRowAny(row, width, channels);
        break;
    }
  }
}

#if CORVELLE_PREDICTOR_SSSE3

// The bytes a vector loop left over at a row's end (fewer than a vector), the scalar way: every
// byte before `from` is final.
inline void UndoRowTail(std::uint8_t* row, std::size_t from, std::size_t bytes,
                        std::size_t channels) {
  for (std::size_t i = from < channels ? channels : from; i < bytes; ++i) {
    row[i] = static_cast<std::uint8_t>(row[i] + row[i - channels]);
  }
}

// Shuffle patterns for a stride of kC bytes and vectors of kVector bytes (16 or 32), in 16-byte
// lanes. Byte i of the next vector belongs to the channel of the vector's last c bytes at lane
// index 16 - kC + i % kC (kNext). The carry's byte at lane index j holds the same channel as
// byte j + kVector % kC would in the next vector's order, so moving the carry on takes each
// byte from there, one channel-period back where that leaves the lane (kPhase; the identity
// when kC divides the vector). Byte i of a 32-byte vector's high lane takes the low lane's sum
// from lane index 16 - kC + (i - 16) % kC (kLaneCarry; its low lane is unused).
template <unsigned kC, unsigned kVector>
struct Patterns {
  static constexpr std::array<std::uint8_t, kVector> Next() {
    std::array<std::uint8_t, kVector> p{};
    for (unsigned i = 0; i < kVector; ++i) p[i] = static_cast<std::uint8_t>(16 - kC + i % kC);
    return p;
  }
  static constexpr std::array<std::uint8_t, kVector> Phase() {
    std::array<std::uint8_t, kVector> p{};
    for (unsigned i = 0; i < kVector; ++i) {
      const unsigned j = i % 16 + kVector % kC;
      p[i] = static_cast<std::uint8_t>(j < 16 ? j : j - kC);
    }
    return p;
  }
  static constexpr std::array<std::uint8_t, kVector> LaneCarry() {
    std::array<std::uint8_t, kVector> p{};
    for (unsigned i = 0; i < kVector; ++i) p[i] = static_cast<std::uint8_t>(16 - kC + i % 16 % kC);
    return p;
  }
  static constexpr std::array<std::uint8_t, kVector> kNext = Next();
  static constexpr std::array<std::uint8_t, kVector> kPhase = Phase();
  static constexpr std::array<std::uint8_t, kVector> kLaneCarry = LaneCarry();
};

// Stride-kC prefix sums inside each 16-byte lane.
template <unsigned kC>
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i LanePrefix128(__m128i x) {
  x = _mm_add_epi8(x, _mm_slli_si128(x, kC));
  x = _mm_add_epi8(x, _mm_slli_si128(x, 2 * kC));
  if constexpr (4 * kC < 16) x = _mm_add_epi8(x, _mm_slli_si128(x, 4 * kC));
  if constexpr (8 * kC < 16) x = _mm_add_epi8(x, _mm_slli_si128(x, 8 * kC));
  return x;
}

template <unsigned kC>
[[gnu::target("ssse3")]] void UndoRowSsse3(std::uint8_t* row, std::size_t bytes) {
  using P = Patterns<kC, 16>;
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P::kNext.data()));
  const __m128i phase = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P::kPhase.data()));
  __m128i carry = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    auto* at = reinterpret_cast<__m128i*>(row + i);
    const __m128i sums = LanePrefix128<kC>(_mm_loadu_si128(at));
    _mm_storeu_si128(at, _mm_add_epi8(sums, carry));
    if constexpr (16 % kC != 0) carry = _mm_shuffle_epi8(carry, phase);
    carry = _mm_add_epi8(carry, _mm_shuffle_epi8(sums, next));
  }
  UndoRowTail(row, i, bytes, kC);
}

#endif  // CORVELLE_PREDICTOR_SSSE3

#if CORVELLE_PREDICTOR_AVX2

template <unsigned kC>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LanePrefix256(__m256i x) {
  x = _mm256_add_epi8(x, _mm256_slli_si256(x, kC));
  x = _mm256_add_epi8(x, _mm256_slli_si256(x, 2 * kC));
  if constexpr (4 * kC < 16) x = _mm256_add_epi8(x, _mm256_slli_si256(x, 4 * kC));
  if constexpr (8 * kC < 16) x = _mm256_add_epi8(x, _mm256_slli_si256(x, 8 * kC));
  return x;
}

template <unsigned kC>
[[gnu::target("avx2")]] void UndoRowAvx2(std::uint8_t* row, std::size_t bytes) {
  using P = Patterns<kC, 32>;
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P::kNext.data()));
  const __m256i phase = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P::kPhase.data()));
  const __m256i laneCarry =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P::kLaneCarry.data()));
  __m256i carry = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    auto* at = reinterpret_cast<__m256i*>(row + i);
    __m256i sums = LanePrefix256<kC>(_mm256_loadu_si256(at));
    // The low lane's sums, carried into the high lane (0x08: low lane zero, high lane = low).
    sums = _mm256_add_epi8(
        sums, _mm256_shuffle_epi8(_mm256_permute2x128_si256(sums, sums, 0x08), laneCarry));
    _mm256_storeu_si256(at, _mm256_add_epi8(sums, carry));
    if constexpr (32 % kC != 0) carry = _mm256_shuffle_epi8(carry, phase);
    // 0x11: the high lane in both lanes.
    carry = _mm256_add_epi8(carry,
                            _mm256_shuffle_epi8(_mm256_permute2x128_si256(sums, sums, 0x11), next));
  }
  UndoRowTail(row, i, bytes, kC);
}

#endif  // CORVELLE_PREDICTOR_AVX2

using RowLoop = void (*)(std::uint8_t*, std::size_t);

// The vector row loop of a path for `channels`, or null where the path has none.
RowLoop VectorRowLoop(PredictorPath path, std::uint32_t channels) {
  switch (path) {
#if CORVELLE_PREDICTOR_SSSE3
    case PredictorPath::kSsse3:
      if (channels == 1) return UndoRowSsse3<1>;
      if (channels == 3) return UndoRowSsse3<3>;
      if (channels == 4) return UndoRowSsse3<4>;
      return nullptr;
#endif
#if CORVELLE_PREDICTOR_AVX2
    case PredictorPath::kAvx2:
      if (channels == 1) return UndoRowAvx2<1>;
      if (channels == 3) return UndoRowAvx2<3>;
      if (channels == 4) return UndoRowAvx2<4>;
      return nullptr;
#endif
    default:
      return nullptr;
  }
}

PredictorPath BestPath() {
  if (PredictorPathAvailable(PredictorPath::kAvx2)) return PredictorPath::kAvx2;
  if (PredictorPathAvailable(PredictorPath::kSsse3)) return PredictorPath::kSsse3;
  return PredictorPath::kScalar;
}

}  // namespace

bool PredictorPathAvailable(PredictorPath path) {
  switch (path) {
    case PredictorPath::kScalar:
      return true;
    case PredictorPath::kSsse3:
#if CORVELLE_PREDICTOR_SSSE3
      return cpu::SupportedSimdLevel() >= cpu::SimdLevel::kSsse3;
#else
      return false;
#endif
    case PredictorPath::kAvx2:
#if CORVELLE_PREDICTOR_AVX2
      return cpu::SupportedSimdLevel() >= cpu::SimdLevel::kAvx2;
#else
      return false;
#endif
  }
  return false;
}

void UndoHorizontalPredictorOn(PredictorPath path, std::uint8_t* buffer, std::uint32_t rows,
                               std::uint16_t width, std::uint32_t channels) {
  if (width == 0 || channels == 0) return;
  const RowLoop loop = VectorRowLoop(path, channels);
  if (loop == nullptr) return UndoRowsScalar(buffer, rows, width, channels);
  const std::size_t rowBytes = std::size_t{width} * channels;
  for (std::uint32_t r = 0; r < rows; ++r) loop(buffer + r * rowBytes, rowBytes);
}

void UndoHorizontalPredictor(std::uint8_t* buffer, std::uint32_t rows, std::uint16_t width,
                             std::uint32_t channels) {
  UndoHorizontalPredictorOn(BestPath(), buffer, rows, width, channels);
}

}  // namespace corvelle::codecs
