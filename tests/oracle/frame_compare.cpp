// Where two frames differ.
#include "frame_compare.h"

#include <cstring>
#include <sstream>

namespace corvelle::oracle {
namespace {

// Reads four components whatever the format: 16-bit values when bytesPerPixel is 8, single bytes
// otherwise, so p must have 8 or 4 readable bytes.
std::string Pixel(const std::uint8_t* p, std::uint32_t bytesPerPixel) {
  std::ostringstream out;
  out << '(';
  for (std::uint32_t c = 0; c < 4; ++c) {
    if (c != 0) out << ", ";
    if (bytesPerPixel == 8) {
      std::uint16_t v;
      // Copied rather than cast, since p is a byte pointer with no promise of 16-bit alignment.
      std::memcpy(&v, p + 2 * c, 2);
      out << v;
    } else {
      // Widened to unsigned because a stream prints a uint8_t as a character.
      out << unsigned{p[c]};
    }
  }
  out << ')';
  return out.str();
}

}  // namespace

std::string DescribeFrameDifference(const std::vector<std::uint8_t>& got,
                                    const std::vector<std::uint8_t>& want, std::uint32_t width,
                                    std::uint32_t bytesPerPixel) {
  if (got == want) return {};
  std::ostringstream out;
  // Both zero checks protect the divisions below, and a zero bytesPerPixel would also keep the
  // loop from advancing.
  if (got.size() != want.size() || width == 0 || bytesPerPixel == 0) {
    out << "frame of " << got.size() << " bytes, expected " << want.size();
    return out.str();
  }
  std::size_t differing = 0, first = got.size();
  for (std::size_t i = 0; i < got.size(); i += bytesPerPixel) {
    if (std::memcmp(&got[i], &want[i], bytesPerPixel) != 0) {
      if (differing++ == 0) first = i;
    }
  }
  // With 4-byte pixels and width 10, first = 92 gives pixel 23: row 2, pixel 3.
  const std::size_t pixel = first / bytesPerPixel;
  out << differing << " pixel(s) differ; first at row " << pixel / width << ", pixel "
      << pixel % width << ": got " << Pixel(&got[first], bytesPerPixel) << " want "
      << Pixel(&want[first], bytesPerPixel);
  return out.str();
}

}  // namespace corvelle::oracle
