// A conversion of one image's rows into the host's BGRA, planned once: the row kernel and the
// lookup tables it needs, chosen and filled from the image record when the import starts, then
// run on every band (or every row) the import converts.
#pragma once

#include <array>
#include <cstdint>

#include "frame/band_target.h"
#include "frame/convert_kernels.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::frame {

// The host's two formats the conversions write.
enum class TargetFormat : std::uint8_t {
  kBgra8,   // four bytes a pixel (convert_bgra8.h)
  kBgra16,  // four native 16-bit values a pixel (convert_bgra16.h)
};

class ConversionPlan {
 public:
  // The plan for `record`'s rows into `format` through `kernels` (the tests' tables), or
  // through the plug-in's active table. Reads the record (and its palette) only here.
  ConversionPlan(const ConversionKernels& kernels, const tiff::TiffImageRecord& record,
                 TargetFormat format);
  ConversionPlan(const tiff::TiffImageRecord& record, TargetFormat format);
  // Made in place and kept there (an 11 KB object whose unused tables stay unwritten).
  ConversionPlan(const ConversionPlan&) = delete;
  ConversionPlan& operator=(const ConversionPlan&) = delete;

  // Converts `rows` rows, the record's rowBytes apart from `source`, into `target`, as
  // ConvertToBgra8 and ConvertToBgra16 say; a record with no conversion writes nothing.
  void Convert(const std::uint8_t* source, std::uint32_t rows, BandTarget target) const;

 private:
  enum class Path : std::uint8_t {
    kNone,       // a layout with no conversion
    kNarrow,     // 8 bits or less into 8-bit BGRA
    kWidened,    // 8 bits or less into 8-bit BGRA, then widened to 16-bit BGRA
    kSamples16,  // 16-bit samples, into either format
  };

  void PlanNarrow(const ConversionKernels& kernels, const tiff::TiffImageRecord& record);
  void PlanSamples16(const ConversionKernels& kernels, const tiff::TiffImageRecord& record);
  void ConvertNarrow(const std::uint8_t* source, std::uint32_t rows, BandTarget target) const;

  Path path_ = Path::kNone;
  NarrowLayout layout_ = kNarrowLayouts;
  std::uint32_t targetPixelBytes_ = 4;
  std::uint64_t rowBytes_ = 0;      // of a source row
  std::uint64_t rowPixels_ = 0;     // min(width, pixels one source row holds)
  std::uint32_t bitsPerPixel_ = 0;  // samples x bits: where pixel i starts in a source row
  NarrowRow narrow_ = nullptr;
  WidenRow widen_ = nullptr;
  Row16 row16_ = nullptr;
  // The lookup tables of the table layouts (PixelTables); octets_ and pairs_ are filled for the
  // layouts that use them only.
  std::array<Pixel, 256> table_{};
  std::array<Pixel, 256 * 8> octets_;
  std::array<std::uint64_t, 256> pairs_;
};

}  // namespace corvelle::frame
