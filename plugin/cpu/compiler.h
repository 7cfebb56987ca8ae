// The compiler-specific spellings the plug-in uses, each with an MSVC form or a portable one.
//
// Nothing else in plugin/ names an attribute, builtin, vector type or pragma of one compiler:
// code that all builds run is standard C++ or SSE2 intrinsics, and the instruction-set kernels
// reach their compiler's target selection only through the macros here.
//
// Three families are told apart:
//   MSVC itself (cl.exe): _MSC_VER without __clang__. It compiles any instruction set's
//     intrinsics in any function, so the target macros are empty;
//   clang-cl: _MSC_VER and __clang__. Clang needs a function's target to name the instruction
//     set of the intrinsics it uses, and takes GCC's attribute spelling for it;
//   GCC and Clang (Linux, MinGW).
#pragma once

#if defined(_M_X64) || defined(__x86_64__)
#define CORVELLE_X86_64 1
#else
#define CORVELLE_X86_64 0
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#define CORVELLE_COMPILER_MSVC 1
#else
#define CORVELLE_COMPILER_MSVC 0
#endif

// Which kernels this build compiles. The SSSE3 kernels use only 16-byte vectors, which every
// x86-64 ABI keeps aligned on its stack. GCC for Windows cannot keep 32-byte or 64-byte stack
// slots aligned on Win64 (a spilled AVX register could fault), so it builds neither the AVX2
// nor the AVX-512 kernels; every other x86-64 compiler builds all three.
#if CORVELLE_X86_64
#define CORVELLE_HAS_SSSE3_KERNELS 1
#if defined(_WIN32) && defined(__GNUC__) && !defined(__clang__)
#define CORVELLE_HAS_AVX2_KERNELS 0
#define CORVELLE_HAS_AVX512_KERNELS 0
#else
#define CORVELLE_HAS_AVX2_KERNELS 1
#define CORVELLE_HAS_AVX512_KERNELS 1
#endif
#else
#define CORVELLE_HAS_SSSE3_KERNELS 0
#define CORVELLE_HAS_AVX2_KERNELS 0
#define CORVELLE_HAS_AVX512_KERNELS 0
#endif

// CORVELLE_TARGET_*: the instruction set a kernel function is compiled for. A kernel is called
// only where the processor query (cpu.h) found its instruction set.
#if CORVELLE_COMPILER_MSVC || !CORVELLE_X86_64
#define CORVELLE_TARGET_SSSE3
#define CORVELLE_TARGET_AVX2
#define CORVELLE_TARGET_AVX512
#else
#define CORVELLE_TARGET_SSSE3 __attribute__((target("ssse3")))
#define CORVELLE_TARGET_AVX2 __attribute__((target("avx2")))
// F, BW, VL and VBMI: the set that the AVX-512 level of cpu.h stands for.
#define CORVELLE_TARGET_AVX512 \
  __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#endif

// A function inlined into its caller whatever the optimiser's own weighing, for the small
// helpers of the conversion and decoding loops (and the kernels that share them).
#if defined(_MSC_VER) && !defined(__clang__)
#define CORVELLE_ALWAYS_INLINE __forceinline
#elif defined(__GNUC__) || defined(__clang__)
#define CORVELLE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define CORVELLE_ALWAYS_INLINE inline
#endif

// Never inlined: keeps a rarely taken path out of a hot loop's code.
#if defined(_MSC_VER) && !defined(__clang__)
#define CORVELLE_NOINLINE __declspec(noinline)
#elif defined(__GNUC__) || defined(__clang__)
#define CORVELLE_NOINLINE __attribute__((noinline))
#else
#define CORVELLE_NOINLINE
#endif

// Pointers that do not alias one another in this function (all the compilers spell it alike).
#define CORVELLE_RESTRICT __restrict

// CORVELLE_UNROLL(n) before a loop: unroll it n times (a hint; MSVC has no such pragma).
#define CORVELLE_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define CORVELLE_UNROLL(n) CORVELLE_PRAGMA(clang loop unroll_count(n))
#elif defined(__GNUC__)
#define CORVELLE_UNROLL(n) CORVELLE_PRAGMA(GCC unroll n)
#else
#define CORVELLE_UNROLL(n)
#endif

// Asks for the cache line at `address` ahead of its use. SSE's prefetch, which every x86-64
// compiler has; nothing elsewhere.
#if CORVELLE_X86_64
#include <xmmintrin.h>
#define CORVELLE_PREFETCH(address) \
  _mm_prefetch(reinterpret_cast<const char*>(address), _MM_HINT_T0)
#else
#define CORVELLE_PREFETCH(address) static_cast<void>(address)
#endif

// A 64-bit number's bytes in reverse order, as one instruction where the compiler has it.
#if CORVELLE_COMPILER_MSVC
#include <stdlib.h>
#define CORVELLE_BYTESWAP64(value) _byteswap_uint64(value)
#elif defined(__GNUC__) || defined(__clang__)
#define CORVELLE_BYTESWAP64(value) __builtin_bswap64(value)
#else
#define CORVELLE_BYTESWAP64(value) ::corvelle::cpu::ByteSwap64(value)
namespace corvelle::cpu {
constexpr unsigned long long ByteSwap64(unsigned long long value) {
  value = ((value & 0x00000000FFFFFFFFull) << 32) | ((value & 0xFFFFFFFF00000000ull) >> 32);
  value = ((value & 0x0000FFFF0000FFFFull) << 16) | ((value & 0xFFFF0000FFFF0000ull) >> 16);
  return ((value & 0x00FF00FF00FF00FFull) << 8) | ((value & 0xFF00FF00FF00FF00ull) >> 8);
}
}  // namespace corvelle::cpu
#endif

// A function aligned to a cache line, so that where the linker places it does not move its
// inner loops against the instruction fetch.
#if CORVELLE_COMPILER_MSVC
#define CORVELLE_ALIGN_CODE_64
#else
#define CORVELLE_ALIGN_CODE_64 __attribute__((aligned(64)))
#endif

// A statement the compiler must assume reads and writes any memory, so that it neither merges
// nor moves memory accesses across it; it emits no instruction.
#if CORVELLE_COMPILER_MSVC
#include <intrin.h>
#define CORVELLE_COMPILER_BARRIER() _ReadWriteBarrier()
#elif defined(__GNUC__) || defined(__clang__)
#define CORVELLE_COMPILER_BARRIER() __asm__ volatile("" ::: "memory")
#else
#include <atomic>
#define CORVELLE_COMPILER_BARRIER() std::atomic_signal_fence(std::memory_order_seq_cst)
#endif

// The plug-in's one exported function: dllexport on Windows; default visibility elsewhere, where
// every other symbol is hidden.
#if defined(_WIN32)
#define CORVELLE_EXPORT __declspec(dllexport)
#elif defined(__GNUC__) || defined(__clang__)
#define CORVELLE_EXPORT __attribute__((visibility("default")))
#else
#define CORVELLE_EXPORT
#endif

// A function of an ELF library run when the library is loaded (Windows uses DllMain instead).
#if !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define CORVELLE_ON_LIBRARY_LOAD __attribute__((constructor))
#endif
