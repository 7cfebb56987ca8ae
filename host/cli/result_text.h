// Names and plain-language meanings of the plug-in's result codes, as corvelle-host reports them.
#pragma once

#include <cstdint>
#include <string>

#include "facts/result_codes.h"

namespace corvelle::cli {

inline constexpr std::int32_t kResultOk = kImportOk;

// The code's name ("kImportBadFormat"), or "result N" for a code the plug-in does not define.
std::string ResultName(std::int32_t result);

// What the code means, in a few plain words.
std::string ResultMeaning(std::int32_t result);

// "kImportUnsupportedEncoding (30): the compression, ... is not supported".
std::string DescribeResult(std::int32_t result);

}  // namespace corvelle::cli
