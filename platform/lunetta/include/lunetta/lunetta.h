// Lunetta stand-in: UTF-16 strings on the small-block allocator, ASCII conversion, the localizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(_WIN32)
#if defined(LUNETTA_BUILD)
#define LUNETTA_API __declspec(dllexport)
#else
#define LUNETTA_API __declspec(dllimport)
#endif
#else
#define LUNETTA_API __attribute__((visibility("default")))
#endif

namespace Lunetta {

namespace utility {

// Storage for UTF-16 strings, handed out and taken back by byte count.
class LUNETTA_API SmallBlockAllocator {
 public:
  static void* Allocate(std::size_t byteCount);
  static void Dispose(void* block, std::size_t byteCount);
  // Blocks handed out and not yet disposed of (for the simulated host's leak checks).
  static std::int64_t LiveBlocks();
  // Dispose calls whose byte count differed from the one the block was allocated with.
  static std::int64_t MismatchedDisposals();
};

}  // namespace utility

// A UTF-16 string whose storage comes from SmallBlockAllocator; always ends with a 0 unit.
class LUNETTA_API UTF16String {
 public:
  UTF16String();
  UTF16String(const char16_t* units, std::size_t length);
  explicit UTF16String(const char16_t* zeroTerminated);
  UTF16String(const UTF16String& other);
  UTF16String(UTF16String&& other) noexcept;
  UTF16String& operator=(const UTF16String& other);
  UTF16String& operator=(UTF16String&& other) noexcept;
  ~UTF16String();

  const char16_t* c_str() const;  // never null
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  void assign(const char16_t* units, std::size_t length);
  void append(const char16_t* units, std::size_t length);
  bool operator==(const UTF16String& other) const;

 private:
  void Reserve(std::size_t length);
  char16_t* units_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;  // units, the terminating 0 not counted
};

namespace utility {
// Widens `length` ASCII characters to UTF-16. Bytes above 0x7F are read as UTF-8 (ASCII is its
// subset), so text from Kavo::MakeStdString comes back unchanged; a malformed sequence becomes
// U+FFFD.
LUNETTA_API UTF16String AsciiToUTF16(const char* text, std::size_t length);
}  // namespace utility

namespace config {

// Turns localisation keys of the form "$$$/path=default" into text of the current locale.
class LUNETTA_API Localizer {
 public:
  static Localizer* Get();

  // Operation 0: the current locale tag ("" when no table is loaded).
  virtual const char* Locale() const;
  // Operation 1: the translation of `key`, or its default text (after the first '=') when the
  // table has none; the marker "^n" becomes a line break "\n". A key without '=' and without a
  // translation yields the key itself.
  virtual void Localize(UTF16String& out, const char* key) const;
  // Operation 2: loads a translation table for `locale`, replacing the one loaded before. False
  // when the file cannot be read; the table loaded before then stays. The file is UTF-8 (an
  // optional byte-order mark is skipped), one entry a line: the key's path exactly as it stands
  // before the '=' of the lookup key ("$$$/Sundrel/Importers/Corvelle/Name"), '=', then the
  // translated text to the end of the line (it may hold '=' and "^n"). Blank lines and lines
  // starting with '#' are skipped, as are lines without '='; a later line wins over an earlier
  // one with the same path. Line ends may be "\n" or "\r\n".
  virtual bool LoadTable(const char* locale, const char* path);
  // Operation 3: forgets the loaded table; every key yields its default again.
  virtual void ClearTable();

 protected:
  Localizer() = default;
  ~Localizer() = default;
};

}  // namespace config
}  // namespace Lunetta
