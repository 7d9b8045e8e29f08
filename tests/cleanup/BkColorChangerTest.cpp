// Background recolouring: the exact values of the blend, pictures left out by
// the PtInRect rule, and pages that are not 24-bit left alone.
#include <gtest/gtest.h>

#include <array>

#include "cleanup/BkColorChanger.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

struct Bgr {
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

Bgr At(const TestPage& page, int x, int y) {
  const uint8_t* p = page.colour.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

TEST(BkColorChanger, ExactValuesWithTheDefaultTarget) {
  // Target RGB(254, 249, 197). Written as {B, G, R}.
  const struct {
    Bgr in, out;
  } cases[] = {
      {{255, 255, 255}, {197, 249, 254}},  // white becomes the target
      {{0, 0, 0}, {0, 0, 0}},              // black stays
      {{128, 128, 128}, {98, 124, 127}},   // L = 127: the double sum falls just below 128
      {{0, 0, 255}, {58, 74, 254}},        // pure red, L = 76: c = (0, 0, 255)
      {{255, 0, 0}, {248, 28, 28}},        // pure blue, L = 29: c = (B 255, G 0, R 0)
  };
  TestPage page(static_cast<int>(std::size(cases)), 1, true);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
    page.SetBgr(i, 0, cases[i].in.b, cases[i].in.g, cases[i].in.r);
  CBkColorChanger changer;
  BkColorChangerRequest r;
  r.page = page.View();
  r.pictureKind = 0;
  changer.ChangeBkColor(r);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Bgr got = At(page, i, 0);
    EXPECT_EQ(got, cases[i].out) << "case " << i << ": " << int(got.b) << " " << int(got.g) << " "
                                 << int(got.r);
  }
}

TEST(BkColorChanger, DetectedPhotographKeepsItsPixelsButNotItsLastColumnAndRow) {
  // A dark photograph of 40 x 40 mm at 300 DPI on white paper.
  TestPage page(800, 700, true);
  page.RectBgr(200, 150, 472, 472, 60, 70, 80);
  for (int kind : {2, 0}) {
    TestPage work = page;
    CBkColorChanger changer;
    BkColorChangerRequest r;
    r.page = work.View();
    r.pictureKind = kind;
    changer.ChangeBkColor(r);
    if (kind == 2) {
      ASSERT_EQ(changer.Detector().PictureCount(), 1u);
      const PageRect box = changer.Detector().Picture(0);
      EXPECT_EQ(box.left, 200);
      EXPECT_EQ(box.right, 671);
      EXPECT_EQ(At(work, 300, 300), (Bgr{60, 70, 80}));
      EXPECT_EQ(At(work, box.left, box.top), (Bgr{60, 70, 80}));
      EXPECT_NE(At(work, box.right, 300), (Bgr{60, 70, 80})) << "the last column is recoloured";
      EXPECT_NE(At(work, 300, box.bottom), (Bgr{60, 70, 80})) << "the last row is recoloured";
    } else {
      EXPECT_NE(At(work, 300, 300), (Bgr{60, 70, 80})) << "no detection: every pixel recoloured";
    }
    EXPECT_EQ(At(work, 10, 10), (Bgr{197, 249, 254}));
  }
}

TEST(BkColorChanger, OnlyTwentyFourBitPagesChange) {
  TestPage page(4, 3, true);
  TestPage before = page;
  CBkColorChanger changer;
  BkColorChangerRequest r;
  r.page = page.View();
  r.page.bitDepth = 8;
  changer.ChangeBkColor(r);
  r.page = page.View();
  r.page.color = nullptr;
  changer.ChangeBkColor(r);
  EXPECT_EQ(page.colour.pixels, before.colour.pixels);
}

}  // namespace
}  // namespace velodoc
