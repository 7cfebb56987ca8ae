// UTF16String on the small-block allocator, and the 8-bit to UTF-16 conversion.
#include <cstring>
#include <functional>
#include <new>

#include "lunetta/lunetta.h"
#include "utf8_decode.h"

namespace Lunetta {

namespace {
constexpr char16_t kEmpty[1] = {0};

std::size_t BlockBytes(std::size_t capacity) { return (capacity + 1) * sizeof(char16_t); }

// Whether `units` lies in [begin, end); std::less gives a total order even for pointers into
// different objects, where the built-in comparison does not.
bool Within(const char16_t* units, const char16_t* begin, const char16_t* end) {
  return !std::less<const char16_t*>()(units, begin) && std::less<const char16_t*>()(units, end);
}
}  // namespace

UTF16String::UTF16String() = default;

UTF16String::UTF16String(const char16_t* units, std::size_t length) { assign(units, length); }

UTF16String::UTF16String(const char16_t* zeroTerminated) {
  std::size_t length = 0;
  if (zeroTerminated != nullptr) {
    while (zeroTerminated[length] != 0) ++length;
  }
  assign(zeroTerminated, length);
}

UTF16String::UTF16String(const UTF16String& other) { assign(other.c_str(), other.length_); }

UTF16String::UTF16String(UTF16String&& other) noexcept
    : units_(other.units_), length_(other.length_), capacity_(other.capacity_) {
  other.units_ = nullptr;
  other.length_ = 0;
  other.capacity_ = 0;
}

UTF16String& UTF16String::operator=(const UTF16String& other) {
  if (this != &other) assign(other.c_str(), other.length_);
  return *this;
}

UTF16String& UTF16String::operator=(UTF16String&& other) noexcept {
  if (this != &other) {
    if (units_ != nullptr) utility::SmallBlockAllocator::Dispose(units_, BlockBytes(capacity_));
    units_ = other.units_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.units_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

UTF16String::~UTF16String() {
  if (units_ != nullptr) utility::SmallBlockAllocator::Dispose(units_, BlockBytes(capacity_));
}

const char16_t* UTF16String::c_str() const { return units_ != nullptr ? units_ : kEmpty; }

// Makes room for `length` units plus the terminating 0, keeping the current contents. Throws
// std::bad_alloc when the allocator has no memory, as the standard strings do.
void UTF16String::Reserve(std::size_t length) {
  if (units_ != nullptr && length <= capacity_) return;
  if (length >= SIZE_MAX / sizeof(char16_t) - 1) throw std::bad_alloc();
  std::size_t capacity = capacity_ < 7 ? 7 : capacity_;
  while (capacity < length) capacity = capacity > SIZE_MAX / 4 ? length : capacity * 2;
  auto* units =
      static_cast<char16_t*>(utility::SmallBlockAllocator::Allocate(BlockBytes(capacity)));
  if (units == nullptr) throw std::bad_alloc();
  if (length_ > 0) std::memcpy(units, units_, length_ * sizeof(char16_t));
  units[length_] = 0;
  if (units_ != nullptr) utility::SmallBlockAllocator::Dispose(units_, BlockBytes(capacity_));
  units_ = units;
  capacity_ = capacity;
}

void UTF16String::assign(const char16_t* units, std::size_t length) {
  if (units == nullptr) length = 0;
  if (units_ != nullptr && Within(units, units_, units_ + capacity_ + 1)) {
    // Assigning a part of this string to itself: go through a copy.
    UTF16String copy(units, length);
    *this = std::move(copy);
    return;
  }
  length_ = 0;
  if (units_ != nullptr) units_[0] = 0;
  append(units, length);
}

void UTF16String::append(const char16_t* units, std::size_t length) {
  if (units == nullptr || length == 0) return;
  if (length > SIZE_MAX / 2 - length_) throw std::bad_alloc();
  if (units_ != nullptr && Within(units, units_, units_ + capacity_ + 1)) {
    UTF16String copy(units, length);
    append(copy.c_str(), copy.size());
    return;
  }
  Reserve(length_ + length);
  std::memcpy(units_ + length_, units, length * sizeof(char16_t));
  length_ += length;
  units_[length_] = 0;
}

bool UTF16String::operator==(const UTF16String& other) const {
  return length_ == other.length_ &&
         std::memcmp(c_str(), other.c_str(), length_ * sizeof(char16_t)) == 0;
}

namespace utility {

UTF16String AsciiToUTF16(const char* text, std::size_t length) {
  UTF16String out;
  if (text != nullptr) AppendUtf8(out, text, length);
  return out;
}

}  // namespace utility
}  // namespace Lunetta
