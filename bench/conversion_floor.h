// The plug-in's own conversion alone: the least the plug-in's own share of a file can take.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/conversion_plan.h"
#include "tiff/tiff_image_record.h"

namespace corvelle::bench {

// Every row of the file as libtiff decodes it, record.rowBytes apart, with 16-bit samples put
// back in the file's byte order (libtiff hands them over in the machine's, the plug-in's
// decoders deliver them in the file's). False with a message when libtiff fails.
bool LibtiffImageRows(const std::string& path, const tiff::TiffImageRecord& record,
                      std::vector<std::uint8_t>* rows, std::string* error);

// Every row of one file converted by the plug-in's conversion (the same functions the import
// calls) into a band of the host's format, 16 rows at a time as the import's bands are at most,
// with both the band's decoded rows and the band target in the cache, as they are at best in an
// import; only the conversions are timed. Whatever else the plug-in does (decoding, undoing the
// predictor, clearing what a decoder did not write) comes on top, so this is a floor of its own
// share measured on the file itself.
class ConversionFloor {
 public:
  // `record` is the head of the plug-in's own record for the file; the rows are decoded by
  // libtiff (in the file's byte order, as the plug-in's decoders deliver them). Null with a
  // message when the file cannot be decoded.
  static std::unique_ptr<ConversionFloor> Create(const std::string& path,
                                                 const tiff::TiffImageRecord& record,
                                                 std::uint32_t pixelFormat, std::string* error);

  // Converts every band; *ms receives the time the conversions took.
  bool Run(double* ms);

  // Converts every band into a frame of `frameBytes` (rows in memory order, bottom-up, as
  // CopyFrameBytes gives them) and compares; empty when they agree, else where they differ.
  std::string Check(const std::vector<std::uint8_t>& frameBytes);

 private:
  ConversionFloor() = default;
  void Convert(std::uint32_t rows);

  tiff::TiffImageRecord record_{};
  bool eightBit_ = true;
  std::unique_ptr<frame::ConversionPlan> plan_;  // made once, as an import makes it
  std::size_t pixelBytes_ = 4;
  std::vector<std::uint8_t> decoded_;  // every row, record.rowBytes apart
  std::vector<std::uint8_t> source_;   // one band's rows
  std::vector<std::uint8_t> target_;   // one band of the host's format
};

}  // namespace corvelle::bench
