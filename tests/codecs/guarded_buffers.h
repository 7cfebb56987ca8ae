// Buffers that catch a decoder straying: input copied to the very end of an allocation of its
// exact size (so AddressSanitizer reports any read at or past the input count), and output
// surrounded by guard bytes that must come back untouched.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvelle::codecs::testing {

class ExactInput {
 public:
  explicit ExactInput(const std::vector<std::uint8_t>& bytes, std::size_t count)
      : storage_(new std::uint8_t[count]), count_(count) {
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), storage_.get());
  }
  explicit ExactInput(const std::vector<std::uint8_t>& bytes) : ExactInput(bytes, bytes.size()) {}

  const std::uint8_t* data() const { return storage_.get(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(count_); }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t count_;
};

class GuardedOutput {
 public:
  static constexpr std::size_t kGuard = 64;
  static constexpr std::uint8_t kGuardByte = 0xA5;

  // `fill` is what the decoder finds in the buffer it is given.
  GuardedOutput(std::size_t size, std::uint8_t fill)
      : bytes_(size + 2 * kGuard, kGuardByte) {
    std::fill_n(bytes_.begin() + kGuard, size, fill);
  }
  explicit GuardedOutput(const std::vector<std::uint8_t>& contents)
      : bytes_(contents.size() + 2 * kGuard, kGuardByte) {
    std::copy(contents.begin(), contents.end(), bytes_.begin() + kGuard);
  }

  std::uint8_t* data() { return bytes_.data() + kGuard; }
  std::size_t size() const { return bytes_.size() - 2 * kGuard; }
  std::vector<std::uint8_t> contents() const {
    return {bytes_.begin() + kGuard, bytes_.end() - kGuard};
  }
  bool GuardsIntact() const {
    auto isGuard = [](std::uint8_t b) { return b == kGuardByte; };
    return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, isGuard) &&
           std::all_of(bytes_.end() - kGuard, bytes_.end(), isGuard);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace corvelle::codecs::testing
