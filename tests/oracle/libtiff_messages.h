// libtiff's diagnostics collected instead of printed, so that a failure can say what libtiff
// complained about and the corpus run stays readable.
#pragma once

#include <string>

namespace corvelle::oracle {

// Installs the collecting handlers (once per process) and clears what was collected so far.
void ResetLibtiffMessages();
// The errors libtiff reported since the last reset, "; "-separated (warnings are dropped).
std::string LibtiffErrors();

}  // namespace corvelle::oracle
