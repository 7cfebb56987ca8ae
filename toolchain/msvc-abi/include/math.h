// Wine's <math.h> with what the Universal CRT's <math.h> adds for C++: the long double functions
// (long double is double in this ABI, so each forwards to its double form), the classification
// macros as overloaded functions over the runtime's _dclass/_dsign/_dpcomp families, and the
// few double and float functions Wine's header does not declare.
#pragma once
#include_next <math.h>

#ifdef __cplusplus
extern "C" {
// The long double forwarders below call erfc, fma, nan and nexttoward, so these declarations have
// to come before them. C linkage makes each name match the runtime's unmangled export.
_ACRTIMP double __cdecl erfc(double);
_ACRTIMP float __cdecl erfcf(float);
_ACRTIMP double __cdecl fma(double, double, double);
_ACRTIMP float __cdecl fmaf(float, float, float);
_ACRTIMP double __cdecl nan(char const*);
_ACRTIMP float __cdecl nanf(char const*);
_ACRTIMP double __cdecl nexttoward(double, long double);
_ACRTIMP float __cdecl nexttowardf(float, long double);
// fpclassify and signbit call these two for long double arguments, next to the runtime's separate
// float and double forms.
_ACRTIMP short __cdecl _ldclass(long double);
_ACRTIMP int __cdecl _ldsign(long double);
// Each returns a bit mask rather than a negative, zero or positive ordering. The comparison
// templates below use only the double form, after converting both operands.
_ACRTIMP int __cdecl _dpcomp(double, double);
_ACRTIMP int __cdecl _fdpcomp(float, float);
_ACRTIMP int __cdecl _ldpcomp(long double, long double);
// These match an evaluation mode in which float and double expressions are computed in their own
// type, without extra precision.
typedef double double_t;
typedef float float_t;
}

extern "C++" {
// The cast settles overload resolution on the double function. With a long double overload of acos
// in scope, an uncast call could pick that one and come back here without end. The same holds for
// the forwarders that follow. No bits are lost only because both types share one format here; a
// wider long double would be rounded on the way in.
inline long double __cdecl acosl(long double x) noexcept { return acos(static_cast<double>(x)); }
inline long double __cdecl acoshl(long double x) noexcept { return acosh(static_cast<double>(x)); }
inline long double __cdecl asinl(long double x) noexcept { return asin(static_cast<double>(x)); }
inline long double __cdecl asinhl(long double x) noexcept { return asinh(static_cast<double>(x)); }
inline long double __cdecl atanl(long double x) noexcept { return atan(static_cast<double>(x)); }
inline long double __cdecl atanhl(long double x) noexcept { return atanh(static_cast<double>(x)); }
inline long double __cdecl cbrtl(long double x) noexcept { return cbrt(static_cast<double>(x)); }
inline long double __cdecl ceill(long double x) noexcept { return ceil(static_cast<double>(x)); }
inline long double __cdecl cosl(long double x) noexcept { return cos(static_cast<double>(x)); }
inline long double __cdecl coshl(long double x) noexcept { return cosh(static_cast<double>(x)); }
inline long double __cdecl erfl(long double x) noexcept { return erf(static_cast<double>(x)); }
inline long double __cdecl erfcl(long double x) noexcept { return erfc(static_cast<double>(x)); }
inline long double __cdecl expl(long double x) noexcept { return exp(static_cast<double>(x)); }
inline long double __cdecl exp2l(long double x) noexcept { return exp2(static_cast<double>(x)); }
inline long double __cdecl expm1l(long double x) noexcept { return expm1(static_cast<double>(x)); }
inline long double __cdecl fabsl(long double x) noexcept { return fabs(static_cast<double>(x)); }
inline long double __cdecl floorl(long double x) noexcept { return floor(static_cast<double>(x)); }
inline long double __cdecl lgammal(long double x) noexcept {
  return lgamma(static_cast<double>(x));
}
inline long double __cdecl logl(long double x) noexcept { return log(static_cast<double>(x)); }
inline long double __cdecl log10l(long double x) noexcept { return log10(static_cast<double>(x)); }
inline long double __cdecl log1pl(long double x) noexcept { return log1p(static_cast<double>(x)); }
inline long double __cdecl log2l(long double x) noexcept { return log2(static_cast<double>(x)); }
inline long double __cdecl logbl(long double x) noexcept { return logb(static_cast<double>(x)); }
inline long double __cdecl nearbyintl(long double x) noexcept {
  return nearbyint(static_cast<double>(x));
}
inline long double __cdecl rintl(long double x) noexcept { return rint(static_cast<double>(x)); }
// Halves go away from zero whatever the rounding mode: 2.5 gives 3, where rintl gives 2 in the
// default round-to-nearest-even mode.
inline long double __cdecl roundl(long double x) noexcept { return round(static_cast<double>(x)); }
inline long double __cdecl sinl(long double x) noexcept { return sin(static_cast<double>(x)); }
inline long double __cdecl sinhl(long double x) noexcept { return sinh(static_cast<double>(x)); }
inline long double __cdecl sqrtl(long double x) noexcept { return sqrt(static_cast<double>(x)); }
inline long double __cdecl tanl(long double x) noexcept { return tan(static_cast<double>(x)); }
inline long double __cdecl tanhl(long double x) noexcept { return tanh(static_cast<double>(x)); }
inline long double __cdecl tgammal(long double x) noexcept {
  return tgamma(static_cast<double>(x));
}
inline long double __cdecl truncl(long double x) noexcept { return trunc(static_cast<double>(x)); }
inline long double __cdecl atan2l(long double x, long double y) noexcept {
  return atan2(static_cast<double>(x), static_cast<double>(y));
}
inline long double __cdecl copysignl(long double x, long double y) noexcept {
  return copysign(static_cast<double>(x), static_cast<double>(y));
}
inline long double __cdecl fdiml(long double x, long double y) noexcept {
  return fdim(static_cast<double>(x), static_cast<double>(y));
}
inline long double __cdecl fmaxl(long double x, long double y) noexcept {
  return fmax(static_cast<double>(x), static_cast<double>(y));
}
inline long double __cdecl fminl(long double x, long double y) noexcept {
  return fmin(static_cast<double>(x), static_cast<double>(y));
}
inline long double __cdecl fmodl(long double x, long double y) noexcept {
  return fmod(static_cast<double>(x), static_cast<double>(y));
}
inline long double __cdecl hypotl(long double x, long double y) noexcept {
  return hypot(static_cast<double>(x), static_cast<double>(y));
}
inline long double __cdecl nextafterl(long double x, long double y) noexcept {
  return nextafter(static_cast<double>(x), static_cast<double>(y));
}
inline long double __cdecl powl(long double x, long double y) noexcept {
  return pow(static_cast<double>(x), static_cast<double>(y));
}
inline long double __cdecl remainderl(long double x, long double y) noexcept {
  return remainder(static_cast<double>(x), static_cast<double>(y));
}
// This goes through fma rather than x * y + z because fma rounds once, after the addition, while
// the written-out form may round the product as well.
inline long double __cdecl fmal(long double x, long double y, long double z) noexcept {
  return fma(static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
}
// The returned fraction has magnitude in [0.5, 1), or is zero for zero, and the exponent goes to
// e: 8.0 gives 0.5 with e = 4. ldexpl reverses it, as 0.5 times 2 to the 4th is 8.0.
inline long double __cdecl frexpl(long double x, int* e) noexcept {
  return frexp(static_cast<double>(x), e);
}
inline long double __cdecl ldexpl(long double x, int e) noexcept {
  return ldexp(static_cast<double>(x), e);
}
// modf needs a double*, and long double* is a distinct type even at equal size, so the whole part
// passes through a local. Both parts keep the sign of x: -3.75 returns -0.75 and stores -3. The
// store is unconditional, so i must not be null.
inline long double __cdecl modfl(long double x, long double* i) noexcept {
  double whole = 0;
  double part = modf(static_cast<double>(x), &whole);
  *i = whole;
  return part;
}
inline long double __cdecl nanl(char const* tag) noexcept { return nan(tag); }
// Only x is cast, since the second parameter of nexttoward is itself a long double.
inline long double __cdecl nexttowardl(long double x, long double y) noexcept {
  return nexttoward(static_cast<double>(x), y);
}
// The quotient is rounded to nearest, so the remainder can be negative: 5 and 3 give a quotient of
// 2 and return -1. Only the sign and low bits of the quotient are guaranteed in q.
inline long double __cdecl remquol(long double x, long double y, int* q) noexcept {
  return remquo(static_cast<double>(x), static_cast<double>(y), q);
}
inline long double __cdecl scalbnl(long double x, int n) noexcept {
  return scalbn(static_cast<double>(x), n);
}
inline long double __cdecl scalblnl(long double x, long n) noexcept {
  return scalbln(static_cast<double>(x), n);
}
inline int __cdecl ilogbl(long double x) noexcept { return ilogb(static_cast<double>(x)); }
// long has 32 bits in this ABI, so a value such as 3e9 does not fit and the result is unspecified;
// llrintl has the range for it.
inline long __cdecl lrintl(long double x) noexcept { return lrint(static_cast<double>(x)); }
inline long long __cdecl llrintl(long double x) noexcept { return llrint(static_cast<double>(x)); }
inline long __cdecl lroundl(long double x) noexcept { return lround(static_cast<double>(x)); }
inline long long __cdecl llroundl(long double x) noexcept {
  return llround(static_cast<double>(x));
}
}

#undef fpclassify
#undef signbit
#undef isnan
#undef isinf
#undef isfinite
#undef isnormal
#undef isgreater
#undef isgreaterequal
#undef isless
#undef islessequal
#undef islessgreater
#undef isunordered

// The comparison results of the _dpcomp family: less, equal, greater bits; 0 when unordered.
#define _CORVELLE_FP_LT 1
#define _CORVELLE_FP_EQ 2
#define _CORVELLE_FP_GT 4

// The classifications as the Universal CRT's C++ overloads; <cmath> adds the integral forms and,
// under Clang, its own is* functions, which these templates yield to.
extern "C++" {
// Each width needs its own classifier: 1e-40f is subnormal as a float but would be normal once
// widened to double. These definitions must also stay below the #undef lines, or a macro of the
// same name would expand inside them.
inline int fpclassify(float x) noexcept { return _fdclass(x); }
inline int fpclassify(double x) noexcept { return _dclass(x); }
inline int fpclassify(long double x) noexcept { return _ldclass(x); }
// Testing the sign bit, unlike x < 0, also reports negative zero.
inline bool signbit(float x) noexcept { return _fdsign(x) != 0; }
inline bool signbit(double x) noexcept { return _dsign(x) != 0; }
inline bool signbit(long double x) noexcept { return _ldsign(x) != 0; }
// The type of x selects the fpclassify overload. An int matches none of the three above better
// than the others, so with these alone the call would be ambiguous.
template <class T>
inline bool isnan(T x) noexcept {
  return fpclassify(x) == FP_NAN;
}
template <class T>
inline bool isinf(T x) noexcept {
  return fpclassify(x) == FP_INFINITE;
}
template <class T>
inline bool isnormal(T x) noexcept {
  return fpclassify(x) == FP_NORMAL;
}
// This relies on the numbering of the runtime's classes: zero, normal and subnormal are 0, -1 and
// -2, while infinity and NaN are 1 and 2.
template <class T>
inline bool isfinite(T x) noexcept {
  return fpclassify(x) <= 0;
}
// Widening float to double is exact, so mixed operands compare by value. A 64-bit integer above
// 2^53 may round first: 2^53 + 1 becomes 2^53 and then compares equal to it.
template <class T, class U>
inline bool isgreater(T x, U y) noexcept {
  return (_dpcomp(static_cast<double>(x), static_cast<double>(y)) & _CORVELLE_FP_GT) != 0;
}
// The mask is 4 | 2 = 6, so greater or equal passes. A NaN operand yields 0 and so false, which is
// why this cannot be replaced by !isless(x, y).
template <class T, class U>
inline bool isgreaterequal(T x, U y) noexcept {
  return (_dpcomp(static_cast<double>(x), static_cast<double>(y)) &
          (_CORVELLE_FP_GT | _CORVELLE_FP_EQ)) != 0;
}
template <class T, class U>
inline bool isless(T x, U y) noexcept {
  return (_dpcomp(static_cast<double>(x), static_cast<double>(y)) & _CORVELLE_FP_LT) != 0;
}
template <class T, class U>
inline bool islessequal(T x, U y) noexcept {
  return (_dpcomp(static_cast<double>(x), static_cast<double>(y)) &
          (_CORVELLE_FP_LT | _CORVELLE_FP_EQ)) != 0;
}
// The mask is 1 | 4 = 5, which rejects equal (2) and unordered (0). x != y differs: it is true
// when an operand is NaN.
template <class T, class U>
inline bool islessgreater(T x, U y) noexcept {
  return (_dpcomp(static_cast<double>(x), static_cast<double>(y)) &
          (_CORVELLE_FP_LT | _CORVELLE_FP_GT)) != 0;
}
// An ordered pair sets one of the three bits, so zero means that at least one operand is NaN.
template <class T, class U>
inline bool isunordered(T x, U y) noexcept {
  return (_dpcomp(static_cast<double>(x), static_cast<double>(y))) == 0;
}
}
#endif
