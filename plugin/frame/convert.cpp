// The conversion plan of an image, and the two conversions by target format: 16-bit samples go
// to the 16-bit loops (convert_samples16.cpp), narrower ones to the loops of layouts of 8 bits or
// less (convert_narrow.cpp).
#include <algorithm>

#include "frame/conversion_plan.h"
#include "frame/convert_bgra16.h"
#include "frame/convert_bgra8.h"
#include "frame/convert_kernels.h"

namespace corvelle::frame {

// The planners are not handed the format: targetPixelBytes_, set before the body runs, is what
// tells them 8-bit from 16-bit output. path_ stays kNone unless a planner changes it.
ConversionPlan::ConversionPlan(const ConversionKernels& kernels,
                               const tiff::TiffImageRecord& record, TargetFormat format)
    : targetPixelBytes_(format == TargetFormat::kBgra8 ? 4 : 8), rowBytes_(record.rowBytes) {
  // Only a depth of exactly 16 goes this way; every other value, valid or not, is left to
  // PlanNarrow.
  if (record.bitsPerSample == 16) {
    PlanSamples16(kernels, record);
  } else {
    PlanNarrow(kernels, record);
  }
}

ConversionPlan::ConversionPlan(const tiff::TiffImageRecord& record, TargetFormat format)
    : ConversionPlan(ActiveConversionKernels(), record, format) {}

void ConversionPlan::Convert(const std::uint8_t* source, std::uint32_t rows,
                             BandTarget target) const {
  if (rows == 0 || source == nullptr || target.start == nullptr) return;
  switch (path_) {
    case Path::kNone:
      return;
    case Path::kNarrow:
    case Path::kWidened:
      return ConvertNarrow(source, rows, target);
    case Path::kSamples16: {
      // The smaller of source and target row wins: with 1000 source pixels, a stride of -4096 and
      // 8-byte pixels, 4096 / 8 = 512 are converted and the rest of each row is dropped.
      const auto pixels =
          static_cast<std::size_t>(std::min(rowPixels_, BandRowPixels(target, targetPixelBytes_)));
      if (pixels == 0) return;
      for (std::uint32_t r = 0; r < rows; ++r) {
        // Source rows are read forwards while BandRow counts down: of 3 rows, row 0 lands at start
        // + 2 * rowBytes and row 2 at start.
        row16_(source + std::size_t{r} * rowBytes_, BandRow(target, rows, r), pixels);
      }
      return;
    }
  }
}

// The plan is a temporary, so each call chooses the kernel and fills the tables again; a caller
// with many bands does that work once by keeping a ConversionPlan.
void ConvertToBgra8(const ConversionKernels& kernels, const tiff::TiffImageRecord& record,
                    const std::uint8_t* source, std::uint32_t rows, BandTarget target) {
  ConversionPlan(kernels, record, TargetFormat::kBgra8).Convert(source, rows, target);
}

void ConvertToBgra16(const ConversionKernels& kernels, const tiff::TiffImageRecord& record,
                     const std::uint8_t* source, std::uint32_t rows, BandTarget target) {
  ConversionPlan(kernels, record, TargetFormat::kBgra16).Convert(source, rows, target);
}

void ConvertToBgra8(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                    std::uint32_t rows, BandTarget target) {
  ConvertToBgra8(ActiveConversionKernels(), record, source, rows, target);
}

void ConvertToBgra16(const tiff::TiffImageRecord& record, const std::uint8_t* source,
                     std::uint32_t rows, BandTarget target) {
  ConvertToBgra16(ActiveConversionKernels(), record, source, rows, target);
}

}  // namespace corvelle::frame
