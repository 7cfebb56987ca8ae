// The plug-in's conversion alone, band by band, on the rows libtiff decodes from the file.
#include "conversion_floor.h"

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "frame/band_target.h"
#include "pictura/pictura.h"

namespace corvelle::bench {

namespace {

constexpr std::uint32_t kBandRows = 16;

}  // namespace

bool LibtiffImageRows(const std::string& path, const tiff::TiffImageRecord& record,
                      std::vector<std::uint8_t>* rows, std::string* error) {
  rows->assign(std::size_t{record.rowBytes} * record.height, 0);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) {
    *error = "TIFFOpen failed";
    return false;
  }
  // libtiff's strips, which for a large uncompressed strip are pieces of it that libtiff cuts
  // itself: each delivers its own rows, the last one of the image fewer.
  const tstrip_t strips = TIFFNumberOfStrips(tif);
  std::size_t done = 0;
  for (tstrip_t s = 0; s < strips && done < rows->size(); ++s) {
    const tmsize_t got = TIFFReadEncodedStrip(tif, s, rows->data() + done,
                                              static_cast<tmsize_t>(rows->size() - done));
    if (got <= 0) {
      TIFFClose(tif);
      *error = "TIFFReadEncodedStrip failed";
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  if (record.bitsPerSample == 16 && TIFFIsByteSwapped(tif)) {
    for (std::size_t i = 0; i + 1 < rows->size(); i += 2) std::swap((*rows)[i], (*rows)[i + 1]);
  }
  TIFFClose(tif);
  return true;
}

std::unique_ptr<ConversionFloor> ConversionFloor::Create(const std::string& path,
                                                         const tiff::TiffImageRecord& record,
                                                         std::uint32_t pixelFormat,
                                                         std::string* error) {
  std::unique_ptr<ConversionFloor> floor(new ConversionFloor);
  floor->record_ = record;
  floor->record_.stripCount = 0;  // the head only: the conversions read no strip entry
  floor->eightBit_ = pixelFormat == VEXL_PIXEL_FORMAT_BGRA8;
  floor->pixelBytes_ = floor->eightBit_ ? 4 : 8;
  floor->plan_ = std::make_unique<frame::ConversionPlan>(
      floor->record_,
      floor->eightBit_ ? frame::TargetFormat::kBgra8 : frame::TargetFormat::kBgra16);
  const std::size_t rowBytes = record.rowBytes;
  if (!LibtiffImageRows(path, record, &floor->decoded_, error)) return nullptr;
  floor->source_.assign(rowBytes * kBandRows, 0);
  floor->target_.assign(std::size_t{record.width} * floor->pixelBytes_ * kBandRows, 0);
  return floor;
}

void ConversionFloor::Convert(std::uint32_t rows) {
  frame::BandTarget target;
  target.start = target_.data();
  target.rowBytes = static_cast<std::ptrdiff_t>(std::size_t{record_.width} * pixelBytes_);
  plan_->Convert(source_.data(), rows, target);
}

bool ConversionFloor::Run(double* ms) {
  using Clock = std::chrono::steady_clock;
  Clock::duration spent{};
  const std::size_t rowBytes = record_.rowBytes;
  for (std::uint32_t top = 0; top < record_.height; top += kBandRows) {
    const std::uint32_t rows = std::min<std::uint32_t>(kBandRows, record_.height - top);
    // The band's decoded rows into the cache, as a decoder leaves them; not timed.
    std::memcpy(source_.data(), decoded_.data() + rowBytes * top, rowBytes * rows);
    const Clock::time_point start = Clock::now();
    Convert(rows);
    spent += Clock::now() - start;
  }
  *ms = std::chrono::duration<double, std::milli>(spent).count();
  return true;
}

std::string ConversionFloor::Check(const std::vector<std::uint8_t>& frameBytes) {
  const std::size_t rowBytes = record_.rowBytes;
  const std::size_t length = std::size_t{record_.width} * pixelBytes_;
  if (frameBytes.size() != length * record_.height) return "the frame's size differs";
  for (std::uint32_t top = 0; top < record_.height; top += kBandRows) {
    const std::uint32_t rows = std::min<std::uint32_t>(kBandRows, record_.height - top);
    std::memcpy(source_.data(), decoded_.data() + rowBytes * top, rowBytes * rows);
    Convert(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
      // Source row r lands in target row rows - 1 - r (bands are bottom-up, as the frame is).
      const std::uint8_t* converted = target_.data() + length * (rows - 1 - r);
      const std::uint8_t* framed = frameBytes.data() + length * (record_.height - 1 - (top + r));
      if (std::memcmp(converted, framed, length) != 0) {
        return "row " + std::to_string(top + r) + " differs from the imported frame";
      }
    }
  }
  return {};
}

}  // namespace corvelle::bench
