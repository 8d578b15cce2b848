/* Wine's <math.h> with what libc++'s <cmath> also names: the long double
 * functions (long double is double in the MSVC ABI, so each calls its double
 * namesake) and the float forms that msvcrt.dll lacks. */
#ifndef VELMORA_MSVC_MATH_H
#define VELMORA_MSVC_MATH_H
#include_next <math.h>

#define VELMORA_MATH_STATIC static __inline

_ACRTIMP double __cdecl erfc(double);

VELMORA_MATH_STATIC long double acosl(long double x) { return acos((double)x); }
VELMORA_MATH_STATIC long double asinl(long double x) { return asin((double)x); }
VELMORA_MATH_STATIC long double atanl(long double x) { return atan((double)x); }
VELMORA_MATH_STATIC long double cbrtl(long double x) { return cbrt((double)x); }
VELMORA_MATH_STATIC long double ceill(long double x) { return ceil((double)x); }
VELMORA_MATH_STATIC long double cosl(long double x) { return cos((double)x); }
VELMORA_MATH_STATIC long double coshl(long double x) { return cosh((double)x); }
VELMORA_MATH_STATIC long double expl(long double x) { return exp((double)x); }
VELMORA_MATH_STATIC long double exp2l(long double x) { return exp2((double)x); }
VELMORA_MATH_STATIC long double expm1l(long double x) { return expm1((double)x); }
VELMORA_MATH_STATIC long double fabsl(long double x) { return fabs((double)x); }
VELMORA_MATH_STATIC long double floorl(long double x) { return floor((double)x); }
VELMORA_MATH_STATIC long double logl(long double x) { return log((double)x); }
VELMORA_MATH_STATIC long double log10l(long double x) { return log10((double)x); }
VELMORA_MATH_STATIC long double log1pl(long double x) { return log1p((double)x); }
VELMORA_MATH_STATIC long double log2l(long double x) { return log2((double)x); }
VELMORA_MATH_STATIC long double logbl(long double x) { return logb((double)x); }
VELMORA_MATH_STATIC long double nearbyintl(long double x) { return nearbyint((double)x); }
VELMORA_MATH_STATIC long double sinl(long double x) { return sin((double)x); }
VELMORA_MATH_STATIC long double sinhl(long double x) { return sinh((double)x); }
VELMORA_MATH_STATIC long double sqrtl(long double x) { return sqrt((double)x); }
VELMORA_MATH_STATIC long double tanl(long double x) { return tan((double)x); }
VELMORA_MATH_STATIC long double tanhl(long double x) { return tanh((double)x); }
VELMORA_MATH_STATIC long double acoshl(long double x) { return acosh((double)x); }
VELMORA_MATH_STATIC long double asinhl(long double x) { return asinh((double)x); }
VELMORA_MATH_STATIC long double atanhl(long double x) { return atanh((double)x); }
VELMORA_MATH_STATIC long double erfl(long double x) { return erf((double)x); }
VELMORA_MATH_STATIC long double erfcl(long double x) { return erfc((double)x); }
VELMORA_MATH_STATIC long double lgammal(long double x) { return lgamma((double)x); }
VELMORA_MATH_STATIC long double tgammal(long double x) { return tgamma((double)x); }
VELMORA_MATH_STATIC long double atan2l(long double x, long double y) { return atan2((double)x, (double)y); }
VELMORA_MATH_STATIC long double fdiml(long double x, long double y) { return fdim((double)x, (double)y); }
VELMORA_MATH_STATIC long double fmaxl(long double x, long double y) { return fmax((double)x, (double)y); }
VELMORA_MATH_STATIC long double fminl(long double x, long double y) { return fmin((double)x, (double)y); }
VELMORA_MATH_STATIC long double fmodl(long double x, long double y) { return fmod((double)x, (double)y); }
VELMORA_MATH_STATIC long double hypotl(long double x, long double y) { return hypot((double)x, (double)y); }
VELMORA_MATH_STATIC long double nextafterl(long double x, long double y) { return nextafter((double)x, (double)y); }
VELMORA_MATH_STATIC long double powl(long double x, long double y) { return pow((double)x, (double)y); }
VELMORA_MATH_STATIC long double remainderl(long double x, long double y) { return remainder((double)x, (double)y); }
VELMORA_MATH_STATIC long double nexttowardl(long double x, long double y) { return nextafter((double)x, (double)y); }
VELMORA_MATH_STATIC long double frexpl(long double x, int *e) { return frexp((double)x, e); }
VELMORA_MATH_STATIC long double ldexpl(long double x, int e) { return ldexp((double)x, e); }
VELMORA_MATH_STATIC long double modfl(long double x, long double *i) { double d; double r = modf((double)x, &d); *i = d; return r; }
VELMORA_MATH_STATIC long double remquol(long double x, long double y, int *q) { return remquo((double)x, (double)y, q); }
VELMORA_MATH_STATIC long double scalblnl(long double x, long e) { return scalbln((double)x, e); }
VELMORA_MATH_STATIC long double scalbnl(long double x, int e) { return scalbn((double)x, e); }
VELMORA_MATH_STATIC int ilogbl(long double x) { return ilogb((double)x); }
VELMORA_MATH_STATIC float acoshf(float x) { return (float)acosh((double)x); }
VELMORA_MATH_STATIC float asinhf(float x) { return (float)asinh((double)x); }
VELMORA_MATH_STATIC float atanhf(float x) { return (float)atanh((double)x); }
VELMORA_MATH_STATIC float erff(float x) { return (float)erf((double)x); }
VELMORA_MATH_STATIC float erfcf(float x) { return (float)erfc((double)x); }
VELMORA_MATH_STATIC float lgammaf(float x) { return (float)lgamma((double)x); }
VELMORA_MATH_STATIC float tgammaf(float x) { return (float)tgamma((double)x); }
VELMORA_MATH_STATIC float fdimf(float x, float y) { return (float)fdim((double)x, (double)y); }
VELMORA_MATH_STATIC float fmaxf(float x, float y) { return (float)fmax((double)x, (double)y); }
VELMORA_MATH_STATIC float fminf(float x, float y) { return (float)fmin((double)x, (double)y); }
VELMORA_MATH_STATIC float nextafterf(float x, float y) { return (float)nextafter((double)x, (double)y); }
VELMORA_MATH_STATIC float remainderf(float x, float y) { return (float)remainder((double)x, (double)y); }
VELMORA_MATH_STATIC float nexttowardf(float x, long double y) { return (float)nextafter((double)x, (double)y); }

#undef VELMORA_MATH_STATIC
#endif /* VELMORA_MSVC_MATH_H */
