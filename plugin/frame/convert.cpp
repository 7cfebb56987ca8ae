// The two conversions by target format: 16-bit samples go to the 16-bit loops, narrower ones to
// the loops of layouts of 8 bits or less.
#include "frame/convert_bgra16.h"
#include "frame/convert_bgra8.h"
#include "frame/convert_kernels.h"

namespace corvelle::frame {

void ConvertToBgra8(const ConversionKernels& kernels, const tiff::TiffImageRecord& record,
                    const std::uint8_t* source, std::uint32_t rows, BandTarget target) {
  if (record.bitsPerSample == 16) {
    ConvertSamples16(kernels, record, source, rows, target, /*to8=*/true);
  } else {
    ConvertNarrow(kernels, record, source, rows, target, /*wide=*/false);
  }
}

void ConvertToBgra16(const ConversionKernels& kernels, const tiff::TiffImageRecord& record,
                     const std::uint8_t* source, std::uint32_t rows, BandTarget target) {
  if (record.bitsPerSample == 16) {
    ConvertSamples16(kernels, record, source, rows, target, /*to8=*/false);
  } else {
    ConvertNarrow(kernels, record, source, rows, target, /*wide=*/true);
  }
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
