// The strip importer's row conversions, scalar and with SSSE3 / AVX2 byte shuffles.
#include "strip_convert.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Converts rows of decoded samples to four-channel pixels in blue, green, red, alpha order.
// ConversionFor returns a function pointer chosen by layout and by the instruction set that Chosen
// detects once, and the caller then uses it for each row. The vector versions convert whole blocks
// and pass what remains down a chain, AVX2 to SSSE3 to scalar, so the scalar loop finishes the
// right edge. Palette, grey and bilevel rows go through lookup tables on every processor.
#define CORVELLE_BENCH_X86 1
#endif

namespace corvelle::bench {

namespace {

// Copying through memcpy allows a destination of any alignment. On a little-endian machine the
// word 0xAARRGGBB lands in memory as B, G, R, A.
void StoreWord(std::uint8_t* destination, std::uint32_t value) {
  std::memcpy(destination, &value, 4);
}

void Rgb8Scalar(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width, const std::uint32_t*) {
  for (std::uint32_t x = 0; x < width; ++x, s += 3, d += 4) {
    // Source bytes 10 20 30 (hex) make the word 0xFF102030, stored as 30 20 10 FF.
    StoreWord(d, 0xFF000000u | std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2]);
  }
}

void Rgba8Scalar(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width,
                 const std::uint32_t*) {
  for (std::uint32_t x = 0; x < width; ++x, s += 4, d += 4) {
    StoreWord(
        d, std::uint32_t{s[3]} << 24 | std::uint32_t{s[0]} << 16 | std::uint32_t{s[1]} << 8 | s[2]);
  }
}

void Rgb16Scalar(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width,
                 const std::uint32_t*) {
  for (std::uint32_t x = 0; x < width; ++x, s += 6, d += 8) {
    // Rows arrive as bytes with no promise of 16-bit alignment, hence the copy into a local array.
    std::uint16_t in[3];
    std::memcpy(in, s, 6);
    // Adding 1u widens the sum beyond 16 bits, so 65535 becomes 65536 >> 1 = 32768 instead of
    // wrapping to 0.
    const std::uint16_t out[4] = {static_cast<std::uint16_t>((in[2] + 1u) >> 1),
                                  static_cast<std::uint16_t>((in[1] + 1u) >> 1),
                                  static_cast<std::uint16_t>((in[0] + 1u) >> 1), 32768};
    std::memcpy(d, out, 8);
  }
}

// A plain loop the compiler vectorises (the table is read one entry a pixel).
void Table8(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width,
            const std::uint32_t* table) {
  // A byte cannot index past the 256 entries, so no range check is needed.
  for (std::uint32_t x = 0; x < width; ++x) StoreWord(d + 4 * x, table[s[x]]);
}

// Eight output pixels for every byte value.
struct BilevelTable {
  // One 32-byte row per byte value, 8 KiB in all, so that eight pixels expand with a single copy.
  std::array<std::array<std::uint32_t, 8>, 256> pixels;
  explicit BilevelTable(bool oneIsBlack) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (unsigned bit = 0; bit < 8; ++bit) {
        // The top bit is the leftmost pixel: byte 0x80 has only pixel 0 set, which is black when
        // oneIsBlack holds, with the other seven white.
        const bool one = (byte >> (7 - bit) & 1) != 0;
        pixels[byte][bit] = one != oneIsBlack ? 0xFFFFFFFFu : 0xFF000000u;
      }
    }
  }
};

void Bilevel(const BilevelTable& table, const std::uint8_t* s, std::uint8_t* d,
             std::uint32_t width) {
  const std::uint32_t whole = width / 8;
  for (std::uint32_t i = 0; i < whole; ++i) std::memcpy(d + 32 * i, table.pixels[s[i]].data(), 32);
  // Width 19 gives two whole bytes (64 output bytes), then three pixels (12 bytes) from the third.
  // The test keeps a width divisible by 8 from reading a byte past the row.
  if (width % 8 != 0) std::memcpy(d + 32 * whole, table.pixels[s[whole]].data(), 4 * (width % 8));
}

void Bilevel0(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width, const std::uint32_t*) {
  // Built on the first call and shared by later ones; initialisation of a local static is
  // thread-safe.
  static const BilevelTable table(true);
  Bilevel(table, s, d, width);
}

void Bilevel1(const std::uint8_t* s, std::uint8_t* d, std::uint32_t width, const std::uint32_t*) {
  static const BilevelTable table(false);
  Bilevel(table, s, d, width);
}

#if defined(CORVELLE_BENCH_X86)

// Every load below reads 16 bytes where the pixels it converts take 12 (RGB8, four pixels) or 12
// (RGB16, two pixels), so the vector loops stop while a row has enough bytes left for that.

__attribute__((target("ssse3"))) void Rgb8Ssse3(const std::uint8_t* s, std::uint8_t* d,
                                                std::uint32_t width, const std::uint32_t* t) {
  // An index of -1 writes a zero byte, leaving the alpha position clear for the OR.
  const __m128i shuffle = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::uint32_t x = 0;
  // The fourth load starts 36 bytes in and ends at byte 52. Seventeen pixels hold only 51 bytes,
  // so 18 are required although 16 are converted.
  for (; x + 18 <= width; x += 16) {
    const std::uint8_t* in = s + 3 * x;
    std::uint8_t* out = d + 4 * x;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k),
                       _mm_or_si128(_mm_shuffle_epi8(v, shuffle), alpha));
    }
  }
  // One 16-byte load needs six pixels (18 bytes), as five hold 15. At most five pixels are left to
  // the scalar loop.
  for (; x + 6 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x),
                     _mm_or_si128(_mm_shuffle_epi8(v, shuffle), alpha));
  }
  Rgb8Scalar(s + 3 * x, d + 4 * x, width - x, t);
}

__attribute__((target("avx2"))) void Rgb8Avx2(const std::uint8_t* s, std::uint8_t* d,
                                              std::uint32_t width, const std::uint32_t* t) {
  // The AVX2 shuffle works inside each 128-bit half separately, so the 16-byte pattern is given
  // twice.
  const __m256i shuffle = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2,
                                           1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  std::uint32_t x = 0;
  // The last load ends at byte 100: 33 pixels hold 99 bytes and 34 hold 102.
  for (; x + 34 <= width; x += 32) {
    const std::uint8_t* in = s + 3 * x;
    std::uint8_t* out = d + 4 * x;
    for (int k = 0; k < 4; ++k) {
      // Two loads 12 bytes apart give each half four whole pixels. A plain 32-byte load would
      // start the upper half at byte 16, the green of pixel 5.
      const __m256i v = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 24 * k))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 24 * k + 12)), 1);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * k),
                          _mm256_or_si256(_mm256_shuffle_epi8(v, shuffle), alpha));
    }
  }
  Rgb8Ssse3(s + 3 * x, d + 4 * x, width - x, t);
}

__attribute__((target("ssse3"))) void Rgba8Ssse3(const std::uint8_t* s, std::uint8_t* d,
                                                 std::uint32_t width, const std::uint32_t* t) {
  const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  std::uint32_t x = 0;
  // Four RGBA pixels fill the 16-byte load exactly, so no spare pixels are needed here.
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_shuffle_epi8(v, shuffle));
  }
  Rgba8Scalar(s + 4 * x, d + 4 * x, width - x, t);
}

__attribute__((target("avx2"))) void Rgba8Avx2(const std::uint8_t* s, std::uint8_t* d,
                                               std::uint32_t width, const std::uint32_t* t) {
  const __m256i shuffle = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2,
                                           1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  std::uint32_t x = 0;
  for (; x + 16 <= width; x += 16) {
    for (int k = 0; k < 2; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x + 32 * k));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x + 32 * k),
                          _mm256_shuffle_epi8(v, shuffle));
    }
  }
  Rgba8Ssse3(s + 4 * x, d + 4 * x, width - x, t);
}

// Words r, g, b of two pixels to b, g, r, 0 each; the unsigned rounding average with 0 is
// (v + 1) >> 1, and alpha 32768 is ORed in afterwards.
__attribute__((target("ssse3"))) void Rgb16Ssse3(const std::uint8_t* s, std::uint8_t* d,
                                                 std::uint32_t width, const std::uint32_t* t) {
  const __m128i shuffle = _mm_setr_epi8(4, 5, 2, 3, 0, 1, -1, -1, 10, 11, 8, 9, 6, 7, -1, -1);
  // As a 16-bit pattern, -32768 is 0x8000, the unsigned 32768. The average leaves the zeroed alpha
  // word at 0, so the OR sets it exactly.
  const __m128i alpha = _mm_setr_epi16(0, 0, 0, -32768, 0, 0, 0, -32768);
  const __m128i zero = _mm_setzero_si128();
  std::uint32_t x = 0;
  // The fourth load ends at byte 52, within the 54 bytes of nine pixels but beyond the 48 of
  // eight.
  for (; x + 9 <= width; x += 8) {
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 6 * x + 12 * k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8 * x + 16 * k),
                       _mm_or_si128(_mm_avg_epu16(_mm_shuffle_epi8(v, shuffle), zero), alpha));
    }
  }
  for (; x + 3 <= width; x += 2) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 6 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8 * x),
                     _mm_or_si128(_mm_avg_epu16(_mm_shuffle_epi8(v, shuffle), zero), alpha));
  }
  Rgb16Scalar(s + 6 * x, d + 8 * x, width - x, t);
}

__attribute__((target("avx2"))) void Rgb16Avx2(const std::uint8_t* s, std::uint8_t* d,
                                               std::uint32_t width, const std::uint32_t* t) {
  const __m256i shuffle = _mm256_setr_epi8(4, 5, 2, 3, 0, 1, -1, -1, 10, 11, 8, 9, 6, 7, -1, -1, 4,
                                           5, 2, 3, 0, 1, -1, -1, 10, 11, 8, 9, 6, 7, -1, -1);
  const __m256i alpha =
      _mm256_setr_epi16(0, 0, 0, -32768, 0, 0, 0, -32768, 0, 0, 0, -32768, 0, 0, 0, -32768);
  const __m256i zero = _mm256_setzero_si256();
  std::uint32_t x = 0;
  // The last load ends at byte 100, so 17 pixels (102 bytes) must remain; up to 16 go on to the
  // SSSE3 version.
  for (; x + 17 <= width; x += 16) {
    for (int k = 0; k < 4; ++k) {
      const std::uint8_t* in = s + 6 * x + 24 * k;
      const __m256i v = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)), 1);
      _mm256_storeu_si256(
          reinterpret_cast<__m256i*>(d + 8 * x + 32 * k),
          _mm256_or_si256(_mm256_avg_epu16(_mm256_shuffle_epi8(v, shuffle), zero), alpha));
    }
  }
  Rgb16Ssse3(s + 6 * x, d + 8 * x, width - x, t);
}

enum class Isa { kScalar, kSsse3, kAvx2 };

Isa Detect() {
  __builtin_cpu_init();
  // The widest set is tested first, because processors with AVX2 also have SSSE3. The AVX2
  // conversions rely on that when they hand over their remainders.
  if (__builtin_cpu_supports("avx2")) return Isa::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return Isa::kSsse3;
  return Isa::kScalar;
}

#else

enum class Isa { kScalar };
Isa Detect() { return Isa::kScalar; }

#endif

Isa Chosen() {
  // Detection runs once, and the reported name reads the same value as the choice of conversion,
  // so the two cannot disagree.
  static const Isa isa = Detect();
  return isa;
}

}  // namespace

RowConversion ConversionFor(StripLayout layout) {
  const Isa isa = Chosen();
  switch (layout) {
#if defined(CORVELLE_BENCH_X86)
    case StripLayout::kRGB8:
      return isa == Isa::kAvx2 ? Rgb8Avx2 : isa == Isa::kSsse3 ? Rgb8Ssse3 : Rgb8Scalar;
    case StripLayout::kRGBA8:
      return isa == Isa::kAvx2 ? Rgba8Avx2 : isa == Isa::kSsse3 ? Rgba8Ssse3 : Rgba8Scalar;
    case StripLayout::kRGB16:
      return isa == Isa::kAvx2 ? Rgb16Avx2 : isa == Isa::kSsse3 ? Rgb16Ssse3 : Rgb16Scalar;
#else
    case StripLayout::kRGB8:
      return Rgb8Scalar;
    case StripLayout::kRGBA8:
      return Rgba8Scalar;
    case StripLayout::kRGB16:
      return Rgb16Scalar;
#endif
    case StripLayout::kTable8:
      return Table8;
    case StripLayout::kBilevel0:
      return Bilevel0;
    case StripLayout::kBilevel1:
      return Bilevel1;
  }
  // Reached only by a value outside the enumeration; ChooseConversion treats null as a layout it
  // cannot read.
  return nullptr;
}

// The name describes the RGB and RGBA conversions; table and bilevel rows run the same code
// whatever it says.
const char* ConversionInstructionSet() {
#if defined(CORVELLE_BENCH_X86)
  switch (Chosen()) {
    case Isa::kAvx2:
      return "avx2";
    case Isa::kSsse3:
      return "ssse3";
    case Isa::kScalar:
      break;
  }
#endif
  return "scalar";
}

}  // namespace corvelle::bench
