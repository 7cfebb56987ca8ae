// What every strip decoder's Decode call ends on (the LZW, PackBits and Modified Huffman strip
// decoders share this shape).
#pragma once

#include <cstdint>

namespace corvelle::codecs {
// What a strip decoder's Decode call ended on.
enum class StripStatus : std::uint8_t {
  kNeedsInput,  // every byte delivered so far is used (a code, literal or run cut at the piece's
                // end is kept in the state); Feed the next piece, then call Decode again with the
                // same output and row count: it goes on where it stopped
  kRowsDone,    // the rows asked for are written
  kEnded,       // the strip ended as the whole-strip decoder ends (end code, all rows written, or the
                // last piece used up); the rows asked for that it did not write are cleared
  kFailed,      // the data is invalid (as the whole-strip decoder's false result); the rows asked
                // for that it did not write are cleared
};
}  // namespace corvelle::codecs
