// 16-bit samples into 16-bit BGRA, or rounded into 8-bit BGRA: the layout and byte order chosen
// once per import (ConversionPlan), each row through one kernel of the table.
#include <algorithm>

#include "frame/conversion_plan.h"
#include "frame/convert_kernels.h"

namespace corvelle::frame {

namespace {

// The layout of a 16-bit record and the pixels one source row holds; false for a layout with no
// conversion (a 16-bit palette index: there is no 65536-entry palette to look it up in).
bool ChooseLayout(const tiff::TiffImageRecord& record, Layout16* layout,
                  std::uint64_t* sourcePixels) {
  if (record.bitsPerSample != 16) return false;
  const int big = record.byteOrder == tiff::kByteOrderMotorola ? 1 : 0;
  if (record.samplesPerPixel == 3) {
    *layout = static_cast<Layout16>(kRgb16Little + big);
    *sourcePixels = record.rowBytes / 6;
  } else if (record.samplesPerPixel == 4) {
    *layout = static_cast<Layout16>(kRgba16Little + big);
    *sourcePixels = record.rowBytes / 8;
  } else if (record.samplesPerPixel == 1 && record.photometric <= 2) {
    // 16-bit greyscale: without this layout the host would get an empty frame for a file it was
    // told opened fine.
    *layout = static_cast<Layout16>(
        (record.photometric == 0 ? kGreyInverted16Little : kGrey16Little) + big);
    *sourcePixels = record.rowBytes / 2;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void ConversionPlan::PlanSamples16(const ConversionKernels& kernels,
                                   const tiff::TiffImageRecord& record) {
  Layout16 layout{};
  std::uint64_t sourcePixels = 0;
  if (!ChooseLayout(record, &layout, &sourcePixels)) return;
  path_ = Path::kSamples16;
  rowPixels_ = std::min(std::uint64_t{record.width}, sourcePixels);
  row16_ = targetPixelBytes_ == 4 ? kernels.to8[layout] : kernels.to16[layout];
}

}  // namespace corvelle::frame
