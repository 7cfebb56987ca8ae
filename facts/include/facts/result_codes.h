// The result codes xImportEntry returns, as numbers. The plug-in returns them; corvelle-host
// names them and predicts them.
#pragma once

#include <cstdint>

namespace corvelle {

enum ImportResult : std::int32_t {
  kImportOk = 0,
  kImportFailed = 1,
  kImportUnsupported = 3,
  kImportOutOfMemory = 4,
  kImportFrameSetupFailed = 5,
  kImportBadFormat = 29,
  kImportUnsupportedEncoding = 30,
  kImportFileOpenFailed = 31,
  kImportFileReadFailed = 33,
  kImportUnsupportedDepth = 35,
  kImportNoMoreIndices = 301,
};

}  // namespace corvelle
