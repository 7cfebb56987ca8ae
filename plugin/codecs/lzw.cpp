// TIFF LZW strips (TIFF 6.0 compression 5): MSB-first codes of 9 to 12 bits with early change.
//
// Every string the table can name has already been written to the output once, so an entry
// need not hold the string as a chain of prefixes: it holds where its bytes lie in the output
// written so far and how many there are, and decoding a code copies that run. Entry k is made
// when the code after the one that wrote string s arrives: it is s plus the first byte of the
// string that follows s, and those bytes are exactly the output from s's start onwards, one byte
// longer than s. A copy's source always ends at or before its destination begins, and the
// output is never written past the expected count, so the output itself is the only history.
//
// The caller's table scratch holds the entries 258 to 4095 (8 bytes each: output offset and
// length); slots 0 to 255 say "one byte long", and those bytes are copied from a constant table
// of the 256 byte values.
#include <array>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/msb_bit_reader.h"

namespace corvelle::codecs {
namespace {

constexpr std::uint32_t kClearCode = 256;
constexpr std::uint32_t kEndCode = 257;
constexpr std::uint32_t kFirstFreeCode = 258;
constexpr std::uint32_t kTableSize = 4096;
constexpr unsigned kMaxWidth = 12;
constexpr std::uint32_t kEarlyChange = 1;

struct Run {
  std::uint32_t offset;  // where the string's bytes begin in the output
  std::uint32_t length;
};

// Entries live in the caller's untyped scratch; they are moved in and out with memcpy so the
// scratch needs no particular alignment.
class Table {
 public:
  explicit Table(void* scratch) : bytes_(static_cast<std::uint8_t*>(scratch)) {}

  Run Get(std::uint32_t code) const {
    Run run;
    std::memcpy(&run, bytes_ + code * sizeof(Run), sizeof(Run));
    return run;
  }
  void Set(std::uint32_t code, Run run) {
    std::memcpy(bytes_ + code * sizeof(Run), &run, sizeof(Run));
  }

 private:
  std::uint8_t* bytes_;
};
static_assert(sizeof(Run) * kTableSize <= kLzwScratchBytes);

// Codes of `width` bits. A code is available exactly when its last bit lies in the input, that
// is when its last byte's index is below the input count; nothing of it is taken otherwise.
inline bool ReadCode(MsbBitReader& reader, unsigned width, std::uint32_t& code) {
  if (reader.count() < width) {
    reader.Refill();
    if (reader.count() < width) return false;
  }
  code = reader.Peek(width);
  reader.Skip(width);
  return true;
}

constexpr std::array<std::uint8_t, 256> MakeByteValues() {
  std::array<std::uint8_t, 256> values{};
  for (std::size_t i = 0; i < 256; ++i) values[i] = static_cast<std::uint8_t>(i);
  return values;
}
constexpr std::array<std::uint8_t, 256> kByteValueArray = MakeByteValues();
const std::uint8_t* const kByteValues = kByteValueArray.data();

template <std::size_t kBytes>
inline void CopyChunk(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t chunk[kBytes];
  std::memcpy(chunk, from, kBytes);
  std::memcpy(to, chunk, kBytes);
}

// Copies `length` (at least 1) bytes that lie wholly before `to` in the same buffer, writing
// exactly those bytes: short lengths as two fixed-size chunks that overlap in the middle, so
// there is neither a byte loop nor a write past the string.
inline void CopyEarlier(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length) {
  if (length <= 3) {
    // 1, 2 or 3 bytes without a branch: positions 0, length / 2 and length - 1 cover them.
    to[0] = from[0];
    to[length >> 1] = from[length >> 1];
    to[length - 1] = from[length - 1];
  } else if (length <= 8) {
    CopyChunk<4>(to, from);
    CopyChunk<4>(to + length - 4, from + length - 4);
  } else if (length <= 16) {
    CopyChunk<8>(to, from);
    CopyChunk<8>(to + length - 8, from + length - 8);
  } else if (length <= 32) {
    CopyChunk<16>(to, from);
    CopyChunk<16>(to + length - 16, from + length - 16);
  } else {
    std::memcpy(to, from, length);
  }
}

}  // namespace

bool DecodeLzwStrip(const std::uint8_t* input, std::uint8_t* output, std::uint32_t inputCount,
                    std::uint32_t expected, void* tableScratch) {
  if (expected == 0) return true;
  Table table(tableScratch);
  // Codes below 256 copy one byte from kByteValues: the same path as a table string, which
  // spares the decoder an unpredictable branch on noisy data.
  for (std::uint32_t byte = 0; byte < 256; ++byte) table.Set(byte, Run{0, 1});
  MsbBitReader reader(input, inputCount);
  std::uint32_t written = 0;  // output bytes so far; never more than `expected`
  std::uint32_t code = 0;

  for (;;) {
    // After a reset (and at the start): the first code that is not a clear names a byte.
    std::uint32_t nextCode = kFirstFreeCode;
    unsigned width = 9;
    do {
      if (!ReadCode(reader, width, code)) return false;
    } while (code == kClearCode);
    if (code == kEndCode) return true;
    if (code > kEndCode) return false;
    output[written++] = static_cast<std::uint8_t>(code);
    if (written == expected) return true;
    Run previous{written - 1, 1};

    for (;;) {
      if (!ReadCode(reader, width, code)) return false;
      if (code - kClearCode < 2) {
        if (code == kClearCode) break;
        return true;  // the end code
      }
      const std::uint32_t start = written;
      const std::uint32_t room = expected - written;
      std::uint32_t length;
      if (code < nextCode) {
        // A byte or a table string.
        const Run run = table.Get(code);
        const std::uint8_t* from = code < 256 ? kByteValues + code : output + run.offset;
        length = run.length;
        if (length >= room) {
          CopyEarlier(output + written, from, room);
          return true;
        }
        CopyEarlier(output + written, from, length);
      } else if (code == nextCode) {
        // The string being defined: the previous string and its own first byte.
        length = previous.length + 1;
        if (length >= room) {
          CopyEarlier(output + written, output + previous.offset,
                      room < previous.length ? room : previous.length);
          if (room > previous.length) output[written + previous.length] = output[previous.offset];
          return true;
        }
        CopyEarlier(output + written, output + previous.offset, previous.length);
        output[written + previous.length] = output[previous.offset];
      } else {
        return false;
      }
      written += length;  // still below `expected`

      if (nextCode < kTableSize) {
        table.Set(nextCode, Run{previous.offset, previous.length + 1});
        if (kEarlyChange + nextCode == (1u << width) - 1 && width != kMaxWidth) ++width;
        ++nextCode;
      }
      previous = Run{start, length};
    }
  }
}

}  // namespace corvelle::codecs
