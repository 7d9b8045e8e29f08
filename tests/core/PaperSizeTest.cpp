/*
 * Runs page sizes through ClassifyPaperSize, which answers with the number of the A size, or 0 for
 * none.
 */
#include <gtest/gtest.h>

#include "core/PaperSize.h"

using namespace velodoc;

// The tolerance is a percentage of the nominal side, and fractions are dropped. A4 at 300 DPI has
// a short side of 2478, so 10 allows 2230 (from 2230.2) to 2725 (from 2725.8). Either orientation
// is accepted.
TEST(PaperSize, ClassesByTheNominalSidesInSinglePrecision) {
  struct Case {
    int32_t w, h, dpi, tolerance, expected;
    const char* what;
  };
  const Case cases[] = {
      {2480, 3508, 300, 10, 4, "A4 at 300 DPI: A = 2478, B = 3506"},
      {3508, 2480, 300, 10, 4, "landscape"},
      {2230, 3155, 300, 10, 4, "lowest sides of the A4 window"},
      {2725, 3856, 300, 10, 4, "highest sides of the A4 window"},
      {2229, 3155, 300, 10, 0, "short side below"},
      {2230, 3857, 300, 10, 0, "long side above"},
      {2478, 3506, 300, 0, 4, "no tolerance: the nominal sides"},
      {2480, 3507, 300, 0, 0, "300 x 11.69 is just below 3507 in single precision"},
      {3508, 4961, 300, 10, 2, "A3"},
      {4961, 7016, 300, 10, 1, "A2"},
      {1240, 1754, 150, 10, 4, "A4 at 150 DPI"},
      {2480, 3508, 200, 10, 2, "an A4 page of 300 DPI read at 200 is A3"},
      {2480, 3508, 600, 10, 0, "and at 600 it is smaller than A4"},
      {2480, 3508, 0, 10, 0, "no DPI"},
      {0, 0, 0, 10, 4, "an empty page at DPI 0 sits on the zero sides"},
      {2480, 3508, 2000000000, 10, 0, "absurd DPI"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyPaperSize(c.w, c.h, c.dpi, c.tolerance), c.expected) << c.what;
  }
}
