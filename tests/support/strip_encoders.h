// Test-only encoders for compressed strip fixtures: TIFF LZW and PackBits, and predictor 2.
#pragma once

#include <cstdint>
#include <vector>

namespace corvelle::testing {

// TIFF 6.0 LZW: a clear code first, MSB-first codes of 9 to 12 bits with the early change of
// code width the TIFF decoders expect, an end-of-information code last.
std::vector<std::uint8_t> EncodeLzw(const std::vector<std::uint8_t>& data);

// PackBits: repeated bytes as runs, everything else as literals of up to 128 bytes.
std::vector<std::uint8_t> EncodePackBits(const std::vector<std::uint8_t>& data);

// TIFF 6.0 predictor 2 on 8-bit samples: each sample after the first of its row and channel
// becomes its difference from the one before (modulo 256).
std::vector<std::uint8_t> ApplyHorizontalDifferencing(const std::vector<std::uint8_t>& data,
                                                      std::uint32_t width, std::uint32_t channels);

}  // namespace corvelle::testing
