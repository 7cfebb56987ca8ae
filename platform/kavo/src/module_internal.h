// What the portable part of Kavo::Module needs from each platform.
#pragma once

#include <string>

namespace Kavo::detail {

// The path (UTF-8) of the library file that `instance` belongs to (an HMODULE on Windows, any
// address inside the library elsewhere); "" when it cannot be found.
std::string LibraryPath(void* instance);

}  // namespace Kavo::detail
