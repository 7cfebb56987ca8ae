// Writes Corvelle's sample picture: 640 x 360 RGB, 8 bits a sample, LZW with the horizontal
// predictor, in strips of 32 rows (12 strips, the last one short), through libtiff.
//
// The picture: a smooth colour wheel gradient, a few soft-edged shapes, a stripe of fine
// checks (which shows any shift between strips or bands at once) and the word "CORVELLE" in a
// blocky bitmap font.
//
// Usage: corvelle_make_sample OUT.tif
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kRowsPerStrip = 32;

struct Colour {
  double r, g, b;
};

Colour Mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Hue in [0, 1) at full saturation, value v.
Colour Hue(double h, double v) {
  const double k[3] = {5, 3, 1};
  double c[3];
  for (int i = 0; i < 3; ++i) {
    const double x = std::fmod(k[i] + h * 6, 6.0);
    c[i] = v * (1 - std::max(0.0, std::min({x, 4 - x, 1.0})));
  }
  return {c[0], c[1], c[2]};
}

// 5 x 7 glyphs, one row a string, '#' set.
struct Glyph {
  char letter;
  std::array<const char*, 7> rows;
};
constexpr std::array kFont{
    Glyph{'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    Glyph{'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    Glyph{'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    Glyph{'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    Glyph{'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    Glyph{'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
};

bool TextAt(const std::string& text, int x, int y, int left, int top, int scale) {
  const int column = (x - left) / scale;
  const int row = (y - top) / scale;
  if (x < left || y < top || row >= 7) return false;
  const int letter = column / 6;
  const int inLetter = column % 6;
  if (letter >= static_cast<int>(text.size()) || inLetter == 5) return false;
  for (const Glyph& glyph : kFont) {
    if (glyph.letter == text[static_cast<std::size_t>(letter)]) {
      return glyph.rows[static_cast<std::size_t>(row)][inLetter] == '#';
    }
  }
  return false;
}

// Coverage of a disc with a one-pixel soft edge.
double Disc(double x, double y, double cx, double cy, double radius) {
  return std::clamp(radius - std::hypot(x - cx, y - cy) + 0.5, 0.0, 1.0);
}

Colour PixelAt(int x, int y) {
  const double u = (x + 0.5) / kWidth;
  const double v = (y + 0.5) / kHeight;
  // Background: hue sweeps across, darkening towards the bottom.
  Colour c = Hue(u * 0.85, 1.0 - 0.55 * v);
  c = Mix(c, {1, 1, 1}, 0.25 * (1 - v));
  // Shapes.
  c = Mix(c, {0.98, 0.95, 0.85}, 0.85 * Disc(x, y, 140, 120, 70));
  c = Mix(c, {0.10, 0.12, 0.30}, 0.70 * Disc(x, y, 190, 150, 45));
  const bool inSquare = x >= 400 && x < 560 && y >= 40 && y < 160;
  if (inSquare) c = Mix(c, {0.05, 0.05, 0.05}, 0.35 + 0.4 * ((x - 400) / 160.0));
  // A stripe of 4-pixel checks across the picture.
  if (y >= 200 && y < 224) {
    const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
    c = dark ? Colour{0.08, 0.08, 0.08} : Colour{0.95, 0.95, 0.95};
  }
  // The name, with a drop shadow.
  const std::string name = "CORVELLE";
  const int scale = 8;
  const int left = (kWidth - (static_cast<int>(name.size()) * 6 - 1) * scale) / 2;
  const int top = 258;
  if (TextAt(name, x - 3, y - 3, left, top, scale)) c = Mix(c, {0, 0, 0}, 0.5);
  if (TextAt(name, x, y, left, top, scale)) c = {1.0, 0.97, 0.90};
  return c;
}

std::uint8_t ToByte(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: corvelle_make_sample OUT.tif\n");
    return 2;
  }
  // Written beside the target and renamed at the end, so a failed run leaves no broken sample.
  const std::string target = argv[1];
  const std::string temporary = target + ".part";
  TIFF* tiff = TIFFOpen(temporary.c_str(), "w");
  if (tiff == nullptr) {
    std::fprintf(stderr, "corvelle_make_sample: cannot create %s\n", temporary.c_str());
    return 1;
  }
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, "Corvelle sample picture");

  bool ok = true;
  std::vector<std::uint8_t> row(std::size_t{kWidth} * 3);
  for (int y = 0; y < kHeight && ok; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Colour c = PixelAt(x, y);
      row[std::size_t{3} * x + 0] = ToByte(c.r);
      row[std::size_t{3} * x + 1] = ToByte(c.g);
      row[std::size_t{3} * x + 2] = ToByte(c.b);
    }
    ok = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
  }
  TIFFClose(tiff);
  if (!ok || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    std::fprintf(stderr, "corvelle_make_sample: cannot write %s\n", target.c_str());
    return 1;
  }
  return 0;
}
