// Collects libtiff's error messages in a per-thread string.
#include "libtiff_messages.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace corvelle::oracle {
namespace {

// The handlers serve the whole process, but each thread collects and clears only its own text.
thread_local std::string errors;

void CollectError(const char* module, const char* format, va_list args) {
  char text[512];
  // Longer messages are cut to 511 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  if (!errors.empty()) errors += "; ";
  if (module != nullptr) errors += std::string(module) + ": ";
  errors += text;
}

void DropWarning(const char*, const char*, va_list) {}

}  // namespace

void ResetLibtiffMessages() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    TIFFSetErrorHandler(CollectError);
    TIFFSetWarningHandler(DropWarning);
  });
  // Outside call_once, so every call clears, not just the one that installs the handlers.
  errors.clear();
}

std::string LibtiffErrors() { return errors; }

}  // namespace corvelle::oracle
