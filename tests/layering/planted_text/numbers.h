// A facts header that carries a text: the check must refuse it.
#pragma once

inline constexpr const char* kName = "ImageWidth";
