// Forced before every plug-in file in the check that stands in for cl.exe: the standard, Windows
// and intrinsic headers first, read as clang-cl reads them, then the compiler's own identity
// hidden and GCC's spellings poisoned, so that what follows sees only what MSVC shows it and
// fails on any GCC-only construct outside a guarded branch.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <immintrin.h>
#include <intrin.h>
#include <windows.h>

#undef __clang__
#undef __clang_major__
#undef __clang_minor__
#undef __clang_patchlevel__
#undef __clang_version__
#undef __GNUC__
#undef __GNUC_MINOR__
#undef __GNUC_PATCHLEVEL__
#undef __GNUG__
#undef __x86_64__
#undef __x86_64
#undef __amd64__
#undef __amd64
#undef __SIZEOF_INT128__
#undef __SSE2__
#undef __SSSE3__
#undef __AVX__
#undef __AVX2__
#undef __AVX512F__
#undef __AVX512BW__
#undef __AVX512VL__
#undef __AVX512VBMI__
#undef __has_attribute
#undef __has_builtin

#pragma GCC poison __attribute__ __attribute __builtin_expect __builtin_prefetch
#pragma GCC poison __builtin_cpu_supports __builtin_cpu_init __builtin_cpu_is
#pragma GCC poison __builtin_unreachable __builtin_assume_aligned __builtin_ctz __builtin_ctzll
#pragma GCC poison __builtin_clz __builtin_clzll __builtin_popcount __builtin_popcountll
#pragma GCC poison __builtin_bswap16 __builtin_bswap32 __builtin_bswap64 __builtin_shuffle
#pragma GCC poison __builtin_shufflevector __builtin_convertvector __builtin_constant_p
#pragma GCC poison __builtin_ia32_pause __int128 __extension__ __typeof__ __typeof __asm__
#pragma GCC poison __cpu_model __cpu_features2
