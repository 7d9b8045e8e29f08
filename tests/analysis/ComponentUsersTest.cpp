// Each analyser that labels components configures the one machinery: its
// record type, its pixel rule, its window, kind codes, thinness factor and
// joining. These cases build the parts that differ from the text chain.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "analysis/ComponentUsers.h"
#include "analysis/Components.h"
#include "analysis/PageRect.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::Ring;
using test::SetGrey;
using test::WhitePage;

TEST(ComponentUsers, SettingsPerAnalyser) {
  struct Case {
    const char* name;
    ComponentParams params;
    int threshold, windowMin, windowMax, typeSizeFirst, smallLimit;
    float thin;
  } cases[] = {
      {"text finder", TextComponentFinderParams(300, 160), 160, 14, 267, 0, 10000, 0.25f},
      {"content centre", ContentCenterParams(300, 160), 160, 14, 267, 0, 10000, 0.25f},
      {"blank page", BlankPageDetectorParams(300, 128), 128, 14, 267, 0, 10000, 0.25f},
      {"text mask", TextMaskBuilderParams(300, 160), 160, 35, 267, 0, 10000, 0.25f},
      {"A3 split", A3SplitFinderParams(300, 240), 240, 14, 267, 0, 10000, 0.25f},
      {"enhancer", ImageEnhancerParams(300), 160, 14, 267, 0, 30000, 0.25f},
      {"colour removal", ColorRemoverParams(300), 200, 14, 267, 0, 30000, 0.25f},
      {"text direction", TextDirectionAnalyzerParams(300, 200), 200, 37, 267, 4, 30000, 0.15f},
      {"black border", BlackBorderRemoverParams(300, 160), 160, 14, 267, 0, 30000, 0.25f},
      {"binding hole", BindHoleRemoverParams(300), 0, 14, 267, 0, 10000, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.params.threshold, c.threshold);
    EXPECT_EQ(c.params.window.min, c.windowMin);
    EXPECT_EQ(c.params.window.max, c.windowMax);
    EXPECT_EQ(c.params.typeSizeFirst, c.typeSizeFirst);
    EXPECT_EQ(c.params.join.smallLimit, c.smallLimit);
    EXPECT_FLOAT_EQ(c.params.thinFactor, c.thin);
  }
  const StrictKindCodes enhancer = ImageEnhancerParams(300).strictKinds;
  EXPECT_EQ(enhancer.large, 7);
  EXPECT_EQ(enhancer.rejected, 4);
  EXPECT_EQ(enhancer.gapless, 5);
}

// The text mask: records with an attached-part count, and a joining whose
// partner must be the first in list order with fewer than two parts.
struct MaskRecord : ComponentRecordA {
  int32_t attachedParts = 0;
};

TEST(ComponentUsers, TextMaskRecordsAndFirstPartnerInListOrder) {
  ImageBuffer page = WhitePage(200, 80);
  Ring(page, 10, 10, 50, 50, 4);  // character, centre (34, 34)
  Ring(page, 70, 10, 50, 50, 4);  // character, centre (94, 34)
  SetGrey(page, 62, 34, 0);       // three marks between them, near both
  SetGrey(page, 64, 34, 0);
  SetGrey(page, 66, 34, 0);
  const ComponentParams params = TextMaskBuilderParams(300, 160);
  ComponentList<MaskRecord> list;
  LabelComponents(list, page.width, page.height, DarkAtMost{page.Data(), page.Stride(), params.threshold});
  MeasureComponentBoxes(list);
  // Its own classes: characters 1, small parts 4.
  for (auto& r : list) r.kind = std::max(r.Width(), r.Height()) < params.window.min ? 4 : 1;
  CentreGrid characters(0, 0, page.width, page.height, 64);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].kind == 1) {
      characters.Insert(static_cast<int32_t>(i), list[i].CentreX(), list[i].CentreY(), list[i].ExtentX(),
                        list[i].ExtentY());
    }
  }
  // A small part attaches to the first character in list order that has
  // fewer than two parts and lies beside it.
  for (size_t i = 0; i < list.size(); ++i) {
    MaskRecord& x = list[i];
    if (x.kind != 4) continue;
    const int reach = x.ExtentX() + characters.MaxExtentX() + x.ExtentY() + characters.MaxExtentY();
    const int32_t j = characters.First(
        x.CentreX() - reach, x.CentreY() - reach, x.CentreX() + reach, x.CentreY() + reach, [&](int32_t k) {
          const MaskRecord& y = list[static_cast<size_t>(k)];
          const bool beside = std::abs(x.CentreX() - y.CentreX()) <= x.ExtentX() + y.ExtentX() &&
                              std::abs(x.CentreY() - y.CentreY()) <= (x.ExtentY() + y.ExtentY()) / 2;
          return y.attachedParts < 2 && (RectsOverlap(x, y) || beside);
        });
    if (j >= 0) {
      x.kind = 2;
      ++list[static_cast<size_t>(j)].attachedParts;
    } else {
      x.kind = 3;
    }
  }
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].attachedParts, 2);
  EXPECT_EQ(list[1].attachedParts, 1);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(list[i].kind, 2);
}

TEST(ComponentUsers, A3SplitSeedsOnlyInsideItsFrame) {
  ImageBuffer page = WhitePage(100, 100);
  SetGrey(page, 1, 1, 0);  // in the 3 % frame
  SetGrey(page, 50, 50, 0);
  const int fx = static_cast<int>(page.width * 0.03), fy = static_cast<int>(page.height * 0.03);
  ComponentList<ComponentRecordB> list;
  LabelComponents(list, page.width, page.height, DarkAtMost{page.Data(), page.Stride(), 240},
                  LabelRegion{fx, fy, page.width - fx, page.height - fy});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].points[0].x, 50);
}

TEST(ComponentUsers, EnhancerLabelsTheWhitenedCopyAndMeasuresTheGreyPlane) {
  // The grey plane has a light-grey ring (150) that the whitened copy
  // removes, and a black ring that stays; both ring sizes fit the window.
  ImageBuffer grey = WhitePage(300, 100);
  Ring(grey, 10, 10, 40, 40, 3, 150);
  Ring(grey, 100, 10, 40, 40, 3, 0);
  FillRect(grey, 250, 10, 30, 30, 0);  // solid: strict kind 5, then 6 far from characters
  SetGrey(grey, 290, 90, 0);           // speck: kind 4, stays 4
  ImageBuffer whitened = grey;
  for (auto& v : whitened.pixels) v = v >= 100 ? 255 : v;  // the text mask of the page
  const ComponentParams params = ImageEnhancerParams(300);
  ComponentAnalysis<ComponentRecordB> a;
  LabelComponents(a.components, grey.width, grey.height, DarkAtMost{whitened.Data(), whitened.Stride(), 160});
  MeasureComponentBoxes(a.components);
  MeasureStrokeGaps(a.components, grey.Data(), grey.Stride(), 160);
  ClassifyComponentsStrict(a.components, params.window, params.strictKinds, params.thinFactor);
  EstimateTypeSize(a.components, params.window, 300, a.histogram, a.dominantSizeMm);
  JoinCharacterParts(a.components, a.dominantSizeMm, 300, true, params.join);
  ASSERT_EQ(a.components.size(), 3u);
  EXPECT_EQ(a.components[0].kind, 1);
  EXPECT_EQ(a.components[1].kind, 6);
  EXPECT_EQ(a.components[2].kind, 4);
}

TEST(ComponentUsers, ColourRemoverVetoesPicturesAndTestsTheColourShare) {
  ImageBuffer grey = WhitePage(400, 100);
  Ring(grey, 10, 10, 40, 40, 3);
  FillRect(grey, 60, 20, 20, 20, 0);  // gapless, next to the ring: joins
  Ring(grey, 200, 10, 40, 40, 3);     // inside a picture: never labelled
  const PageRect picture{190, 0, 260, 60};
  const auto inPicture = [&picture](int x, int y) { return PtInRect(picture, x, y); };
  const ComponentParams params = ColorRemoverParams(300);
  ComponentList<ComponentRecordB> list;
  LabelComponents(list, grey.width, grey.height,
                  Excluding(DarkAtMost{grey.Data(), grey.Stride(), params.threshold}, inPicture));
  ASSERT_EQ(list.size(), 2u);
  MeasureComponentBoxes(list);
  list[0].kind = 1;
  list[1].kind = 5;
  int tested = 0;
  JoinCharacterParts(list, 4.23f, 300, true, params.join, [&tested](ComponentRecordB& r) {
    ++tested;
    r.kind = 2;  // more than 60 % coloured
  });
  EXPECT_EQ(tested, 1);
  EXPECT_EQ(list[1].kind, 2);
}

TEST(ComponentUsers, TextDirectionLabelsTheThickenedCopy) {
  // Two strokes one pixel apart are two components on the grey plane and one
  // on the copy thickened by a 3 x 3 minimum.
  ImageBuffer grey = WhitePage(60, 60);
  FillRect(grey, 10, 10, 2, 30, 0);
  FillRect(grey, 13, 10, 2, 30, 0);
  ImageBuffer thick = grey;
  cv::Mat t(thick.height, thick.width, CV_8UC1, thick.Data(), static_cast<size_t>(thick.Stride()));
  cv::erode(t.clone(), t, cv::Mat());
  const ComponentParams params = TextDirectionAnalyzerParams(300, 200);
  ComponentList<ComponentRecordB> list;
  LabelComponents(list, grey.width, grey.height, DarkAtMost{grey.Data(), grey.Stride(), params.threshold});
  EXPECT_EQ(list.size(), 2u);
  LabelComponents(list, grey.width, grey.height, DarkAtMost{thick.Data(), thick.Stride(), params.threshold});
  ASSERT_EQ(list.size(), 1u);
  MeasureComponentBoxes(list);
  MeasureStrokeGaps(list, grey.Data(), grey.Stride(), params.threshold);  // on the grey plane
  EXPECT_GT(list[0].gapRatioMax, 0.0);
}

TEST(ComponentUsers, BlackBorderGrowsBandSeedsFirst) {
  ImageBuffer grey = WhitePage(100, 100);
  FillRect(grey, 0, 40, 30, 20, 0);   // touches the left edge band
  FillRect(grey, 60, 40, 10, 10, 0);  // inside the page
  const int band = 5;
  ComponentList<ComponentRecordB> list;
  list.BeginLabelling(grey.width, grey.height, DarkAtMost{grey.Data(), grey.Stride(), 128});
  for (int y = 0; y < grey.height; ++y) {
    for (int x = 0; x < grey.width; ++x) {
      const bool inBand = x < band || x >= grey.width - band || y < band || y >= grey.height - band;
      if (inBand) list.GrowComponent(x, y, 32);
    }
  }
  GrowComponentsInRegion(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].kind, 32);
  EXPECT_EQ(list[0].points.size(), 600u);
  EXPECT_EQ(list[1].kind, 0);
}

TEST(ComponentUsers, BindingHolesUseTheirOwnPixelTest) {
  // White holes (values 240..255) on a grey page: the range test replaces
  // the threshold, for the labelling and for the stroke gaps.
  ImageBuffer grey = WhitePage(80, 80);
  for (auto& v : grey.pixels) v = 120;
  Ring(grey, 10, 10, 30, 30, 4, 250);
  struct HolePixel {
    const ImageBuffer* page;
    int lo, hi;
    bool Joins(int x, int y) const {
      const int v = page->Row(y)[x];
      return lo <= v && v <= hi;
    }
    bool operator()(int x, int y) const { return Joins(x, y); }
  };
  const HolePixel hole{&grey, 240, 255};
  ComponentList<ComponentRecordB> list;
  LabelComponents(list, grey.width, grey.height, hole);
  ASSERT_EQ(list.size(), 1u);
  MeasureComponentBoxes(list);
  MeasureStrokeGapsWith(list, hole);
  EXPECT_GT(list[0].gapRatioMax, 0.2);
  EXPECT_EQ(BindHoleRemoverParams(300).join.smallLimit, 10000);
}

}  // namespace
}  // namespace velodoc
