// A sine made of additions and multiplications alone, so the wave of the floating text lands on
// the same pixels on every processor and C library (their sin functions differ in the last bits):
// the angle is brought within a quarter turn of zero by whole quarter turns (two-part pi/2), then
// the classic minimax polynomials of sine and cosine on [-pi/4, pi/4] give the value. Within a few
// units in the last place of the true sine; angles beyond a million radians (none the game makes)
// give 0.
#pragma once
#include <cmath>

inline double portableSine(double x) {
  if (!(std::fabs(x) < 1e6)) return 0.0;
  constexpr double kTwoOverPi = 6.36619772367581382433e-01;
  constexpr double kPiOver2High = 1.57079632673412561417e+00;  // the first 33 bits of pi/2
  constexpr double kPiOver2Low = 6.07710050650619224932e-11;   // pi/2 less the above
  const double turns = std::floor(x * kTwoOverPi + 0.5);
  const double r = (x - turns * kPiOver2High) - turns * kPiOver2Low;
  const double z = r * r;
  const double sine = r + r * z *
                              (-1.66666666666666324348e-01 +
                               z * (8.33333333332248946124e-03 +
                                    z * (-1.98412698298579493134e-04 +
                                         z * (2.75573137070700676789e-06 +
                                              z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
  const double cosine = 1.0 - 0.5 * z +
                        z * z *
                            (4.16666666666666019037e-02 +
                             z * (-1.38888888888741095749e-03 +
                                  z * (2.48015872894767294178e-05 +
                                       z * (-2.75573143513906633035e-07 +
                                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
  // Which quarter turn: the whole number of turns is below 2^20, so it fits an int.
  switch (static_cast<int>(turns) & 3) {
    case 0: return sine;
    case 1: return cosine;
    case 2: return -sine;
    default: return -cosine;
  }
}
