// Exponential, power and trigonometry from basic arithmetic only: the system
// library may pick a different implementation per processor, and the artwork
// must come out byte for byte the same on every machine. Accurate to about
// 1e-15 relative in double, far beyond what 8-bit pixels need.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

namespace assetgen::dm {

inline double expd(double x) {
  if (x < -700) return 0;
  if (x > 700) x = 700;  // keeps 2^n a normal double
  const double ln2hi = 6.93147180369123816490e-01, ln2lo = 1.90821492927058770002e-10;
  double n = std::floor(x * 1.4426950408889634 + 0.5);
  double r = (x - n * ln2hi) - n * ln2lo;  // |r| <= 0.35
  // Taylor series to degree 11 (error below 1e-14), by Horner's rule.
  double p = 1.0 / 39916800.0;
  const double inv[] = {1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0,
                        1.0 / 24.0,      1.0 / 6.0,      0.5,           1.0,          1.0};
  for (double c : inv) p = p * r + c;
  // Times 2^n, built directly in the exponent bits (exact).
  return p * std::bit_cast<double>(uint64_t(int64_t(n) + 1023) << 52);
}

inline double logd(double x) {
  if (x <= 0) return -1e300;
  int e;
  double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
  if (m < 0.70710678118654752) {
    m *= 2;
    --e;
  }
  // log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
  double s = (m - 1) / (m + 1), s2 = s * s, term = s, sum = 0;
  for (int k = 1; k < 26; k += 2) {
    sum += term / k;
    term *= s2;
  }
  return 2 * sum + e * 0.69314718055994530942;
}

// Squares and cubes of any base; other powers of non-negative bases only.
inline double powd(double a, double b) {
  if (b == 2) return a * a;
  if (b == 3) return a * a * a;
  if (a <= 0) return a == 0 && b > 0 ? 0 : std::nan("");
  return expd(b * logd(a));
}

namespace detail {
// sin and cos of |r| <= pi/4 by their series.
inline double sinPoly(double r) {
  double r2 = r * r, term = r, sum = r;
  for (int k = 1; k < 9; ++k) {
    term *= -r2 / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}
inline double cosPoly(double r) {
  double r2 = r * r, term = 1, sum = 1;
  for (int k = 1; k < 10; ++k) {
    term *= -r2 / ((2 * k - 1) * (2 * k));
    sum += term;
  }
  return sum;
}
}  // namespace detail

inline double sind(double x) {
  const double halfPiHi = 1.57079632673412561417e+00, halfPiLo = 6.07710050650619224932e-11;
  double k = std::floor(x * 0.63661977236758134308 + 0.5);
  double r = (x - k * halfPiHi) - k * halfPiLo;
  long q = long(k) & 3;
  switch (q) {
    case 0: return detail::sinPoly(r);
    case 1: return detail::cosPoly(r);
    case 2: return -detail::sinPoly(r);
    default: return -detail::cosPoly(r);
  }
}

inline double cosd(double x) { return sind(x + 1.57079632679489661923); }

inline float exp(float x) { return float(expd(x)); }
inline float pow(float a, float b) { return float(powd(a, b)); }
inline double pow(double a, double b) { return powd(a, b); }
inline float sin(float x) { return float(sind(x)); }
inline float cos(float x) { return float(cosd(x)); }

}  // namespace assetgen::dm
