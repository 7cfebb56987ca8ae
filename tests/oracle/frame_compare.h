// Byte-for-byte frame comparison that says where two frames first differ, pixel by pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvelle::oracle {

// Empty when `got` equals `want`; otherwise the number of differing pixels and the first of
// them, as "row y, pixel x: got (...) want (...)". Frames are top row first, `width` pixels of
// `bytesPerPixel` bytes a row (8-byte pixels are shown as four 16-bit values).
std::string DescribeFrameDifference(const std::vector<std::uint8_t>& got,
                                    const std::vector<std::uint8_t>& want, std::uint32_t width,
                                    std::uint32_t bytesPerPixel);

}  // namespace corvelle::oracle
