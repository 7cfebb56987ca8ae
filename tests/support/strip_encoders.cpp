// Test-only LZW and PackBits encoders and horizontal differencing.
#include "strip_encoders.h"

#include <map>
#include <utility>

namespace corvelle::testing {

namespace {

// Byte values 0 to 255 stand for themselves, so the two control codes and the first table entry
// follow directly after them.
constexpr std::uint32_t kClear = 256;
constexpr std::uint32_t kEnd = 257;
constexpr std::uint32_t kFirstFree = 258;

class BitWriter {
 public:
  // Appends the low `bits` bits of the code, highest first, starting a new byte whenever the last
  // one is full. Unused low bits of the final byte stay 0. Codes 256 and 257 at 9 bits give 0x80
  // 0x40 0x40.
  void Put(std::uint32_t code, std::uint32_t bits) {
    for (std::uint32_t i = bits; i-- > 0;) {
      if (used_ == 0) bytes_.push_back(0);
      if ((code >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> used_);
      used_ = (used_ + 1) % 8;
    }
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint32_t used_ = 0;
};

}  // namespace

std::vector<std::uint8_t> EncodeLzw(const std::vector<std::uint8_t>& data) {
  BitWriter out;
  std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> table;
  std::uint32_t next = kFirstFree;
  std::uint32_t bits = 9;
  out.Put(kClear, bits);
  // The decoder adds its entry one code later than the encoder, so the encoder widens its codes
  // as soon as the entry it has just added is the last that fits (early change).
  const auto added = [&]() {
    ++next;
    // The clear code still goes out at the old width; only what follows it is 9 bits wide. The
    // pending prefix survives the reset because it is a plain byte here.
    if (next == 4094) {
      out.Put(kClear, bits);
      table.clear();
      next = kFirstFree;
      bits = 9;
    } else if (next > (1u << bits) - 1) {
      ++bits;
    }
  };
  if (data.empty()) {
    out.Put(kEnd, bits);
    return out.Take();
  }
  // The prefix is the code of the longest string matched so far and is not written yet. Input 7,
  // 7, 7 gives 256, 7, 258, 257: the pair (7, 7) becomes entry 258 and matches at once.
  std::uint32_t prefix = data[0];
  for (std::size_t i = 1; i < data.size(); ++i) {
    const auto key = std::make_pair(prefix, data[i]);
    const auto found = table.find(key);
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    out.Put(prefix, bits);
    table.emplace(key, next);
    added();
    prefix = data[i];
  }
  out.Put(prefix, bits);
  // No entry is stored for the last prefix, but the count must still advance, since the decoder's
  // does, or the end code could have the wrong width.
  added();
  out.Put(kEnd, bits);
  return out.Take();
}

std::vector<std::uint8_t> EncodePackBits(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    // A run of 3 is stored as 254 and the byte; the longest, 128, as 129.
    if (run >= 2) {
      out.push_back(static_cast<std::uint8_t>(257 - run));  // -(run - 1) as a signed byte
      out.push_back(data[i]);
      i += run;
      continue;
    }
    std::size_t literal = 1;
    // The literal stops before two equal bytes so that they can start a run: 1, 2, 2 becomes the
    // literal 1 and then a run of two.
    while (i + literal < data.size() && literal < 128 &&
           !(i + literal + 1 < data.size() && data[i + literal] == data[i + literal + 1])) {
      ++literal;
    }
    out.push_back(static_cast<std::uint8_t>(literal - 1));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
               data.begin() + static_cast<std::ptrdiff_t>(i + literal));
    i += literal;
  }
  return out;
}

std::vector<std::uint8_t> ApplyHorizontalDifferencing(const std::vector<std::uint8_t>& data,
                                                      std::uint32_t width, std::uint32_t channels) {
  std::vector<std::uint8_t> out = data;
  const std::size_t rowBytes = std::size_t{width} * channels;
  for (std::size_t row = 0; row + rowBytes <= data.size(); row += rowBytes) {
    // Differences are taken from the untouched input, not from the output. With 3 channels, the
    // row 10, 20, 30, 13, 24, 35 becomes 10, 20, 30, 3, 4, 5.
    for (std::size_t i = rowBytes; i-- > channels;) {
      out[row + i] = static_cast<std::uint8_t>(data[row + i] - data[row + i - channels]);
    }
  }
  return out;
}

}  // namespace corvelle::testing
