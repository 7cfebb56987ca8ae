// Checks of the test-side TIFF builder: exact bytes of small files, and (with libtiff) that the
// files it writes read back as described.
#include "tiff_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#if defined(CORVELLE_HAVE_LIBTIFF)
#include <tiffio.h>
#endif

namespace corvelle::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Three SHORTs occupy bytes 8 to 13, which puts the directory at 14. The raw entry claims 9
// values, yet adds no data outside its field.
TEST(TiffBuilder, BigEndianFileHasValuesPackedFromTheFirstByteAndOffsetsForLongerOnes) {
  TiffBuilder builder(ByteOrder::kBig);
  builder.AddDirectory()
      .Add(kTagImageWidth, kShort, {0x0102})       // inline, bytes 8 and 9
      .Add(kTagBitsPerSample, kShort, {8, 8, 16})  // 6 bytes: placed before the directory
      .Raw(kTagColorMap, kShort, 9, 0xA0B0C0D0);   // value field verbatim
  const Bytes expected = {
      'M', 'M', 0, 42, 0, 0,  0, 14,                          // header, directory at 14
      0,   8,   0, 8,  0, 16,                                 // BitsPerSample values at 8
      0,   3,                                                 // entry count
      1,   0,   0, 3,  0, 0,  0, 1,  0x01, 0x02, 0,    0,     // 256 SHORT 1
      1,   2,   0, 3,  0, 0,  0, 3,  0,    0,    0,    8,     // 258 SHORT 3 -> offset 8
      1,   64,  0, 3,  0, 0,  0, 9,  0xA0, 0xB0, 0xC0, 0xD0,  // 320 raw
      0,   0,   0, 0,                                         // no next directory
  };
  EXPECT_EQ(builder.Build(), expected);
}

// The first strip ends at 11 and one zero byte brings the second to 12; that ends at 14, already
// even, where the directory starts. Two SHORTs fill a value field exactly, so nothing goes out of
// line.
TEST(TiffBuilder, StripsAreLaidOutAndTheirTagsFilledInEntryOrder) {
  TiffBuilder builder(ByteOrder::kLittle);
  builder.AddDirectory()
      .SetStrips({{1, 2, 3}, {4, 5}})
      .AddStripByteCounts(kShort)  // before the offsets, as given
      .AddStripOffsets(kShort);
  const Bytes expected = {
      'I', 'I', 42, 0, 14, 0, 0, 0,               // header, directory at 14
      1,   2,   3,  0, 4,  5,                     // strips at 8 and 12 (even offsets)
      2,   0,                                     // entry count
      23,  1,   3,  0, 2,  0, 0, 0, 3, 0, 2,  0,  // 279 SHORT 2: 3, 2 inline
      17,  1,   3,  0, 2,  0, 0, 0, 8, 0, 12, 0,  // 273 SHORT 2: 8, 12 inline
      0,   0,   0,  0,
  };
  EXPECT_EQ(builder.Build(), expected);
}

TEST(TiffBuilder, OverridesReachTheFile) {
  TiffBuilder builder(ByteOrder::kLittle);
  // The first offset points far beyond the file; the builder has to write it as it is.
  builder.SetMark('I', 'M').SetVersion(43).SetFirstOffset(0xFFFFFFF0).PadTo(40);
  builder.AddDirectory()
      .Add(kTagCompression, kShort, {1})
      .WithCount(7)
      .SetEntryCount(500)
      .SetNextOffset(0x12345678);
  const Bytes file = builder.Build();
  // The content ends at 26: header 8, entry count 2, one entry 12, link 4. The rest is padding.
  ASSERT_EQ(file.size(), 40u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8),
            (Bytes{'I', 'M', 43, 0, 0xF0, 0xFF, 0xFF, 0xFF}));
  // 500 is 0x01F4, so the count reads F4 01. The last four zeros are bytes 26 to 29, the start of
  // the padding.
  EXPECT_EQ(
      Bytes(file.begin() + 8, file.begin() + 30),
      (Bytes{0xF4, 1, 3, 1, 3, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}));
}

TEST(TiffBuilder, SeveralDirectoriesAreChained) {
  TiffBuilder builder(ByteOrder::kLittle);
  builder.AddDirectory().Add(kTagImageWidth, kShort, {1});
  builder.AddDirectory().Add(kTagImageWidth, kShort, {2});
  const Bytes file = builder.Build();
  // First directory at 8 (18 bytes), second at 26.
  ASSERT_EQ(file.size(), 44u);
  // These checks read the low byte of each little-endian field. The first link is at 8 + 2 + 12 =
  // 22, the second at 26 + 14 = 40.
  EXPECT_EQ(file[4], 8);
  EXPECT_EQ(file[22], 26);
  // The value field lies 8 bytes into the entry, after the directory's 2-byte entry count.
  EXPECT_EQ(file[26 + 2 + 8], 2);
  EXPECT_EQ(file[40], 0);
}

TEST(TiffBuilder, TempFileHoldsTheBytesAndIsRemoved) {
  const Bytes bytes = {1, 2, 3, 0, 255};
  std::filesystem::path where;
  {
    // The inner scope ends the life of both files, so the check after it sees the result of the
    // destructor.
    TempFile file(bytes);
    where = file.path();
    std::ifstream in(where, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), bytes);
    // Made while the first file still exists, so the two names have to differ.
    TempFile other(bytes);
    EXPECT_NE(other.path(), where);
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

#if defined(CORVELLE_HAVE_LIBTIFF)

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct LibtiffCase {
  const char* name;
  SimpleImageOptions options;
};

class SimpleImageReadByLibtiff : public ::testing::TestWithParam<LibtiffCase> {};

// Writes the image to disk and compares what libtiff reads with the options and the byte pattern,
// so an error shared by the builder and its own byte tests can still show.
TEST_P(SimpleImageReadByLibtiff, FieldsAndStripDataMatch) {
  const SimpleImageOptions& o = GetParam().options;
  TempFile file(SimpleImage(o));
  // Turns off libtiff's warning output for the whole process, not just for this file.
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFOpen(file.Utf8Path().c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  // TIFFGetField takes untyped variable arguments, so each variable must have exactly the width
  // that libtiff stores for its tag: 32 bits for sizes and rows per strip, 16 for the rest.
  std::uint32_t width = 0, height = 0, rows = 0;
  std::uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression));
  EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rows));
  EXPECT_EQ(width, o.width);
  EXPECT_EQ(height, o.height);
  EXPECT_EQ(bits, o.bitsPerSample);
  EXPECT_EQ(samples, o.samplesPerPixel);
  EXPECT_EQ(photometric, o.photometric);
  EXPECT_EQ(compression, o.compression);
  EXPECT_EQ(rows, o.rowsPerStrip == 0 ? o.height : o.rowsPerStrip);
  if (!o.colormap.empty()) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue));
    // The colormap holds all reds, then all greens, then all blues. With 48 numbers each part has
    // 16, so green starts at index 16 and the last blue is at 47.
    const std::size_t n = o.colormap.size() / 3;
    EXPECT_EQ(red[0], o.colormap[0]);
    EXPECT_EQ(green[0], o.colormap[n]);
    EXPECT_EQ(blue[n - 1], o.colormap[3 * n - 1]);
  }
  Bytes data;
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
    // The buffer has the size of a full strip; only the bytes actually read are kept, as the last
    // strip may be shorter.
    Bytes strip(static_cast<std::size_t>(TIFFStripSize(tiff)));
    const tmsize_t got = TIFFReadEncodedStrip(tiff, s, strip.data(), -1);
    ASSERT_GE(got, 0);
    data.insert(data.end(), strip.begin(), strip.begin() + got);
  }
  // For the 9 by 10 RGB case, three strips of 81 bytes and one of 27 add up to 270.
  ASSERT_EQ(data.size(), PackedRowBytes(o) * o.height);
  // libtiff returns 16-bit samples in the machine's byte order. The only 16-bit case is
  // little-endian, so its bytes match the pattern unchanged on a little-endian machine.
  for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(data[i], PatternByte(i)) << i;
  TIFFClose(tiff);
}

// Compression and predictor keep their defaults of 1, and no strips are given, so the builder
// generates the pattern that the test expects.
SimpleImageOptions Options(std::uint32_t w, std::uint32_t h, std::uint16_t spp, std::uint16_t bps,
                           std::uint16_t photometric, std::uint32_t rows, ByteOrder order,
                           std::uint16_t stripType = kLong) {
  SimpleImageOptions o;
  o.width = w;
  o.height = h;
  o.samplesPerPixel = spp;
  o.bitsPerSample = bps;
  o.photometric = photometric;
  o.rowsPerStrip = rows;
  o.byteOrder = order;
  o.stripTagType = stripType;
  return o;
}

SimpleImageOptions Palette() {
  SimpleImageOptions o = Options(5, 3, 1, 4, 3, 0, ByteOrder::kBig);
  // A 4-bit palette has 16 colours, hence 3 * 16 numbers. The largest, 47000, fits in 16 bits, and
  // all differ, so a mixed-up channel is noticed.
  for (int i = 0; i < 48; ++i) o.colormap.push_back(static_cast<std::uint16_t>(i * 1000));
  return o;
}

// The cases vary byte order, sample size and strip division. The RGB case has four strips, so its
// SHORT offsets take 8 bytes and go out of line; the 13-pixel bilevel rows end inside a byte.
INSTANTIATE_TEST_SUITE_P(
    Files, SimpleImageReadByLibtiff,
    ::testing::Values(LibtiffCase{"GreyLittle", Options(7, 5, 1, 8, 1, 0, ByteOrder::kLittle)},
                      LibtiffCase{"RgbBigStripsShort",
                                  Options(9, 10, 3, 8, 2, 3, ByteOrder::kBig, kShort)},
                      LibtiffCase{"Rgba16Little", Options(3, 4, 4, 16, 2, 1, ByteOrder::kLittle)},
                      LibtiffCase{"BilevelBig", Options(13, 2, 1, 1, 0, 1, ByteOrder::kBig)},
                      LibtiffCase{"PaletteBig", Palette()}),
    [](const auto& test) { return std::string(test.param.name); });

#endif  // CORVELLE_HAVE_LIBTIFF

}  // namespace
}  // namespace corvelle::testing
