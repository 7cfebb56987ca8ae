// Fixture content and the libtiff writer.
#include "tiff_fixture.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "libtiff_messages.h"

namespace corvelle::oracle {
namespace {

// A small integer hash (a finaliser of the 32-bit MurmurHash kind) for the noise.
std::uint32_t Mix(std::uint32_t x, std::uint32_t y, std::uint32_t s, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9E3779B9u ^ x * 0x85EBCA6Bu ^ y * 0xC2B2AE35u ^ s * 0x27D4EB2Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// A sample level from 0 to 1023 at (x, y) of sample s.
std::int32_t Level(const TiffFixture& fixture, std::uint32_t x, std::uint32_t y, std::uint32_t s) {
  const auto w = static_cast<std::int32_t>(std::max<std::uint32_t>(fixture.width, 2) - 1);
  const auto h = static_cast<std::int32_t>(std::max<std::uint32_t>(fixture.height, 2) - 1);
  const auto xi = static_cast<std::int32_t>(x), yi = static_cast<std::int32_t>(y);
  const auto si = static_cast<std::int32_t>(s);
  if (fixture.content == Content::kPhoto) {
    // Ramps in a different direction per sample, running a little past both ends so that the
    // extremes (0 and the largest value) occur, plus noise of +-24.
    const std::int32_t ramp = ((si % 2 == 0 ? xi : w - xi) * 1152 / w * (si + 1) +
                               (si < 2 ? yi : h - yi) * 1152 / h * (4 - si)) /
                                  5 -
                              64;
    const auto noise = static_cast<std::int32_t>(Mix(x, y, s, fixture.seed) % 49u) - 24;
    return std::clamp(ramp + noise, 0, 1023);
  }
  // Flat blocks of five levels, crossed by one-pixel diagonal lines. Blocks and line spacing
  // grow with the width, so that wide rows hold long runs (T.4 make-up codes, PackBits runs
  // longer than 128 bytes, long LZW strings).
  static constexpr std::int32_t kLevels[] = {0, 1023, 341, 682, 512};
  const std::int32_t blockWidth = std::max(4, (w + 1) / 3);
  const std::int32_t linePeriod = std::max(11, (w + 1) / 2);
  // Every sixth row is blank: a run as long as the row.
  if (yi % 6 == 5) return 0;
  if ((xi + 2 * yi + si) % linePeriod == 0) return 1023 - kLevels[(si + fixture.seed) % 5];
  const std::int32_t block =
      (xi / blockWidth + (yi / 6) * 3 + si + static_cast<std::int32_t>(fixture.seed)) % 5;
  return kLevels[block];
}

std::uint32_t Sample(const TiffFixture& fixture, std::uint32_t x, std::uint32_t y,
                     std::uint32_t s) {
  const std::uint32_t maxValue = (1u << fixture.bitsPerSample) - 1u;
  const auto level = static_cast<std::uint32_t>(Level(fixture, x, y, s));
  return (level * maxValue + 511u) / 1023u;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

}  // namespace

std::uint32_t RowBytes(const TiffFixture& fixture) {
  return static_cast<std::uint32_t>(
      (std::uint64_t{fixture.samplesPerPixel} * fixture.bitsPerSample * fixture.width + 7) / 8);
}

std::vector<std::uint8_t> GenerateSamples(const TiffFixture& fixture) {
  const std::uint32_t rowBytes = RowBytes(fixture);
  std::vector<std::uint8_t> rows(std::size_t{rowBytes} * fixture.height, 0);
  for (std::uint32_t y = 0; y < fixture.height; ++y) {
    std::uint8_t* row = rows.data() + std::size_t{y} * rowBytes;
    std::uint64_t bit = 0;  // bit position in the row, most significant bit first
    for (std::uint32_t x = 0; x < fixture.width; ++x) {
      for (std::uint32_t s = 0; s < fixture.samplesPerPixel; ++s) {
        const std::uint32_t v = Sample(fixture, x, y, s);
        if (fixture.bitsPerSample == 16) {
          const auto v16 = static_cast<std::uint16_t>(v);
          std::memcpy(row + bit / 8, &v16, 2);
        } else if (fixture.bitsPerSample == 8) {
          row[bit / 8] = static_cast<std::uint8_t>(v);
        } else {
          const auto shift = static_cast<unsigned>(8 - fixture.bitsPerSample - bit % 8);
          row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << shift));
        }
        bit += fixture.bitsPerSample;
      }
    }
  }
  return rows;
}

std::vector<std::uint16_t> GenerateColorMap(const TiffFixture& fixture) {
  if (fixture.photometric != kPhotometricPalette) return {};
  const std::uint32_t n = 1u << fixture.bitsPerSample;
  std::vector<std::uint16_t> map(std::size_t{3} * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // Three different curves, so that a swapped plane or a shifted index shows.
    const std::uint32_t levels[3] = {(i * 255u) / (n - 1u), (i * 37u + 11u) % 256u,
                                     255u - (i * 101u) % 256u};
    for (std::uint32_t plane = 0; plane < 3; ++plane) {
      const std::uint32_t v = levels[plane];
      std::uint32_t stored = v;
      if (fixture.colorMap == ColorMapStyle::kScaled) stored = v * 257u;
      if (fixture.colorMap == ColorMapStyle::kHighByte) stored = v << 8;
      if (fixture.colorMap == ColorMapStyle::kRandom16) stored = Mix(i, 7, plane, fixture.seed);
      map[plane * n + i] = static_cast<std::uint16_t>(stored);
    }
  }
  return map;
}

bool WriteTiff(const std::string& path, const TiffFixture& fixture, std::string* error) {
  ResetLibtiffMessages();
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what + (LibtiffErrors().empty() ? "" : ": " + LibtiffErrors());
    return false;
  };
  const char* mode = fixture.byteOrder == ByteOrder::kBigEndian ? "wb" : "wl";
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), mode));
  if (!tif) return fail("cannot create " + path);
  TIFF* t = tif.get();
  const std::uint32_t rowsPerStrip =
      fixture.rowsPerStrip == 0 ? std::max<std::uint32_t>(fixture.height, 1) : fixture.rowsPerStrip;
  bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, fixture.width) &&
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, fixture.height) &&
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, fixture.bitsPerSample) &&
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, fixture.samplesPerPixel) &&
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, fixture.photometric) &&
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(t, TIFFTAG_COMPRESSION, fixture.compression) &&
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (ok && fixture.predictor != 1) {
    if (fixture.compression != kCompressionLzw) {
      // libtiff knows Predictor only with the schemes that use it; declare it for the others.
      static const TIFFFieldInfo kPredictorField = {
          TIFFTAG_PREDICTOR, 1, 1, TIFF_SHORT, FIELD_CUSTOM, 1, 0, const_cast<char*>("Predictor")};
      ok = TIFFMergeFieldInfo(t, &kPredictorField, 1) == 0;
    }
    ok = ok && TIFFSetField(t, TIFFTAG_PREDICTOR, fixture.predictor);
  }
  if (ok && fixture.samplesPerPixel == 4) {
    const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  std::vector<std::uint16_t> map = GenerateColorMap(fixture);
  if (ok && !map.empty()) {
    const std::size_t n = map.size() / 3;
    ok = TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  if (!ok) return fail("libtiff refused the fixture's tags");

  std::vector<std::uint8_t> samples = GenerateSamples(fixture);
  if (fixture.predictor == 2 && fixture.bitsPerSample == 8 &&
      fixture.compression == kCompressionPackBits) {
    // libtiff differences LZW data itself; PackBits data is differenced here, row by row.
    const std::uint32_t channels = fixture.samplesPerPixel, rowBytes = RowBytes(fixture);
    for (std::uint32_t y = 0; y < fixture.height; ++y) {
      std::uint8_t* row = samples.data() + std::size_t{y} * rowBytes;
      for (std::uint32_t i = rowBytes; i-- > channels;) {
        row[i] = static_cast<std::uint8_t>(row[i] - row[i - channels]);
      }
    }
  }
  const std::uint32_t rowBytes = RowBytes(fixture);
  std::vector<std::uint8_t> strip;
  // 64-bit row counting: a RowsPerStrip of 2^32 - 1 ("one strip, whatever the height") must
  // not wrap around.
  std::uint32_t index = 0;
  for (std::uint64_t first = 0; first < fixture.height; first += rowsPerStrip, ++index) {
    const auto rows =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(rowsPerStrip, fixture.height - first));
    // libtiff byte-swaps 16-bit data in the caller's buffer for a big-endian file: give it a copy.
    const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(std::size_t{first} * rowBytes);
    strip.assign(begin, begin + static_cast<std::ptrdiff_t>(std::size_t{rows} * rowBytes));
    if (TIFFWriteEncodedStrip(t, index, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) {
      return fail("libtiff failed to write strip " + std::to_string(index));
    }
  }
  if (!TIFFWriteDirectory(t)) return fail("libtiff failed to write the directory");
  return true;
}

std::string KindName(const TiffFixture& fixture) {
  const std::uint16_t bits = fixture.bitsPerSample, samples = fixture.samplesPerPixel;
  const bool white = fixture.photometric == kPhotometricMinIsWhite;
  if (samples == 3) return "rgb" + std::to_string(bits);
  if (samples == 4) return "rgba" + std::to_string(bits);
  if (fixture.photometric == kPhotometricPalette) return "palette" + std::to_string(bits);
  if (bits == 1) return white ? "bilevel_miniswhite" : "bilevel_minisblack";
  return "grey" + std::to_string(bits) + (white ? "_miniswhite" : "_minisblack");
}

}  // namespace corvelle::oracle
