/*
 * Checks a 256-entry tone table built from three control points, then its use on 24-bit pixels.
 * The control points yield sampled vertices, BuildLut() turns them into the table, and the Apply
 * calls rewrite image bytes in place through it. A channel choice, an 8-bit mask and an optional
 * keep callback decide which bytes change. The apply test keeps one curve throughout, so its
 * channel and keep settings carry over from step to step.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/Image.h"
#include "imaging/ToneCurve.h"

using namespace velodoc;

namespace {

// BuildLut() comes after SetControlPoints() because the table is derived from the sampled points;
// every curve whose Table() is read here goes through this helper.
CToneCurve CurveThrough(CurvePoint a, CurvePoint b, CurvePoint c) {
  CToneCurve curve;
  const CurvePoint p[3] = {a, b, c};
  curve.SetControlPoints(p);
  curve.BuildLut();
  return curve;
}

}  // namespace

TEST(ToneCurve, DiagonalStaysWithinTwoLevels) {
  const CToneCurve curve = CurveThrough({0, 0}, {105, 105}, {255, 255});
  const auto& t = curve.Table();
  // The table may sit up to two levels above the diagonal but never below it: 6 gives 7. The min()
  // caps the bound at 255 for the last inputs.
  for (int j = 0; j < 256; ++j) {
    EXPECT_GE(t[j], j);
    EXPECT_LE(t[j], std::min(j + 2, 255));
  }
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[6], 7);
  EXPECT_EQ(t[7], 8);
  EXPECT_EQ(t[255], 255);
  // The sampled curve ends with the last control point twice.
  const auto& v = curve.Vertices();
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v[v.size() - 1].x, 255.0);
  EXPECT_EQ(v[v.size() - 2].x, 255.0);
  EXPECT_EQ(v[v.size() - 1].y, 255.0);
}

TEST(ToneCurve, DippingCurve) {
  const CToneCurve curve = CurveThrough({0, 0}, {105, 20}, {255, 255});
  const auto& t = curve.Table();
  for (int j = 0; j < 80; ++j) EXPECT_EQ(t[j], 0) << j;
  EXPECT_EQ(t[80], 1);
  EXPECT_EQ(t[105], 20);
  EXPECT_EQ(t[253], 252);
  EXPECT_EQ(t[254], 255);
  EXPECT_EQ(t[255], 255);
  // The vertices keep their negative y values; clamping shows up in the table alone, as the run of
  // zeros checked above.
  double lowest = 0;
  for (const CurvePoint& p : curve.Vertices()) lowest = std::min(lowest, p.y);
  EXPECT_LT(lowest, -9.0);
}

TEST(ToneCurve, ShortAndOvershootingCurves) {
  // The samples end at x = 200: the entries above it are 0.
  const CToneCurve shortCurve = CurveThrough({0, 0}, {100, 100}, {200, 200});
  EXPECT_GT(shortCurve.Table()[200], 195);
  for (int j = 201; j < 256; ++j) EXPECT_EQ(shortCurve.Table()[j], 0) << j;
  // y rises above 255 between the points: those entries are 255.
  const CToneCurve high = CurveThrough({0, 0}, {60, 250}, {255, 255});
  double highest = 0, highestX = 0;
  for (const CurvePoint& p : high.Vertices())
    if (p.y > highest) {
      highest = p.y;
      highestX = p.x;
    }
  // The margin above 255 ensures the entry tested next comes from clamping and not from rounding a
  // value near the top.
  ASSERT_GT(highest, 256.0);
  EXPECT_EQ(high.Table()[static_cast<int>(highestX)], 255);
}

TEST(ToneCurve, SamePointsDoNotRebuild) {
  CToneCurve curve;
  const CurvePoint a[3] = {{0, 0}, {105, 20}, {255, 255}};
  curve.SetControlPoints(a);
  // Taken by value, so the old samples remain for comparison after the later SetControlPoints()
  // calls.
  const auto first = curve.Vertices();
  const CurvePoint nearly[3] = {{0, 0}, {105.000005, 20}, {255, 255}};
  curve.SetControlPoints(nearly);
  EXPECT_EQ(curve.ControlPoints()[1].x, 105.0);  // kept: within 1e-5
  ASSERT_EQ(curve.Vertices().size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(curve.Vertices()[i].x, first[i].x);
  // The shift is 0.00002, twice the tolerance, so the points are replaced and the curve is sampled
  // again.
  const CurvePoint moved[3] = {{0, 0}, {105.00002, 20}, {255, 255}};
  curve.SetControlPoints(moved);
  EXPECT_EQ(curve.ControlPoints()[1].x, 105.00002);
  bool changed = false;
  for (size_t i = 0; i < first.size() && i < curve.Vertices().size(); ++i)
    changed = changed || curve.Vertices()[i].x != first[i].x;
  EXPECT_TRUE(changed);
}

namespace {

// The owner pointer arrives untyped and is cast back, so it must point to a live KeepRect. Right
// and bottom are exclusive.
struct KeepRect {
  int left, top, right, bottom;
  static bool Test(const void* owner, int x, int y) {
    const auto* r = static_cast<const KeepRect*>(owner);
    return x >= r->left && x < r->right && y >= r->top && y < r->bottom;
  }
};

}  // namespace

TEST(ToneCurve, ApplyChannelsMasksAndKeptAreas) {
  CToneCurve curve = CurveThrough({0, 0}, {105, 20}, {255, 255});
  const auto& t = curve.Table();
  const int w = 4, h = 2;
  // Each run needs a fresh page, since applying a curve overwrites it. Three different channel
  // values expose a mix-up of byte order.
  auto page = [&] {
    ImageBuffer img(w, h, 24, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        img.Row(y)[3 * x] = 150;      // B
        img.Row(y)[3 * x + 1] = 160;  // G
        img.Row(y)[3 * x + 2] = 170;  // R
      }
    return img;
  };
  ImageBuffer mask(w, h, 8, 0);
  // The value 9 shows that a masked pixel need not hold 255.
  mask.Row(1)[3] = 9;  // one masked pixel

  struct Case {
    int channel;
    bool masked;
    uint8_t b, g, r;  // of an unmasked, not kept pixel
  } cases[] = {
      {0, false, t[150], t[160], t[170]}, {1, false, 150, 160, t[170]}, {2, false, 150, t[160], 170},
      {3, false, t[150], 160, 170},       {7, false, 150, 160, 170},    {0, true, 150, 160, 170},
  };
  for (const Case& c : cases) {
    ImageBuffer img = page();
    curve.SetChannel(c.channel);
    if (c.masked)
      curve.ApplyToMasked(img.Data(), mask.Data(), w, h);
    else
      curve.ApplyToUnmasked(img.Data(), mask.Data(), w, h);
    EXPECT_EQ(img.Row(0)[0], c.b) << c.channel;
    EXPECT_EQ(img.Row(0)[1], c.g) << c.channel;
    EXPECT_EQ(img.Row(0)[2], c.r) << c.channel;
    // The masked pixel is the opposite case.
    const bool touched = c.masked && c.channel == 0;
    EXPECT_EQ(img.Row(1)[9], touched ? t[150] : 150);
  }

  // A kept rectangle covers columns 0..1 of row 0.
  KeepRect keep{0, 0, 2, 1};
  curve.SetChannel(0);
  curve.SetKeepAreaOwner(&keep, &KeepRect::Test);
  ImageBuffer img = page();
  curve.ApplyToUnmasked(img.Data(), mask.Data(), w, h);
  EXPECT_EQ(img.Row(0)[0], 150);
  EXPECT_EQ(img.Row(0)[3], 150);
  EXPECT_EQ(img.Row(0)[6], t[150]);
  EXPECT_EQ(img.Row(1)[0], t[150]);
  // Nothing is compared afterwards: the test passes if both calls return despite a null image or a
  // null mask.
  curve.ApplyToUnmasked(nullptr, mask.Data(), w, h);
  curve.ApplyToMasked(img.Data(), nullptr, w, h);
}
