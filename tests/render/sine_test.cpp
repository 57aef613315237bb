// The sine of the floating text's wave, made of additions and multiplications alone: it must be
// the sine (every quarter turn, both signs, far from zero) to within a few units in the last place.
#include <gtest/gtest.h>

#include <cmath>

#include "render/sine.h"

TEST(PortableSine, IsTheSineOverManyTurns) {
  double worst = 0;
  for (int i = -400000; i <= 400000; ++i) {
    const double x = i * 0.000997;  // about 63 turns each way, every quarter and its edges
    const double error = std::fabs(portableSine(x) - std::sin(x));
    worst = std::max(worst, error);
  }
  EXPECT_LT(worst, 4e-16);
  struct Case {
    double x, sine;
  };
  const Case cases[] = {
      {0.0, 0.0}, {M_PI / 2, 1.0}, {-M_PI / 2, -1.0}, {M_PI / 6, 0.5}, {1e6, 0.0}, {NAN, 0.0}, {INFINITY, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(portableSine(c.x), c.sine, 1e-15) << c.x;
}
