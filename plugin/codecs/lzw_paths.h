// The ways the LZW decoder can run, for tests that hold each against the others.
#pragma once

namespace corvelle::codecs {

// kPortable runs everywhere. kAvx512 is a build of the decoder for strips of long strings
// (graphics, palette images) that exists only where it was built and the processor and system
// support AVX-512 (F, BW and VL); DecodeLzwStrip and DecodeLzwPiece take it there.
enum class LzwPath { kPortable = 0, kAvx512 = 1 };

[[nodiscard]] bool LzwPathAvailable(LzwPath path);

namespace testing {
// The widest path DecodeLzwStrip and DecodeLzwPiece may take from now on (kAvx512 at start).
void LimitLzwPath(LzwPath widest);
}  // namespace testing

}  // namespace corvelle::codecs
