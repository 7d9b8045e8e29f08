// The colour cleanup steps on an engine's planes or result: each changes the
// page it is given (the requests they fill are in StepRequestsTest).
#include <gtest/gtest.h>

#include "engine/ImageProcessor.h"
#include "engine/PipelineSteps.h"
#include "imaging/ColourMarks.h"
#include "tests/cleanup/CleanupFixtures.h"

namespace velodoc {
namespace {

using test::TestPage;

// An engine whose result is a colour page with a red seal over text lines on
// tinted paper.
struct ColourEngine {
  CImageProcessor e;
  explicit ColourEngine(const ProcessSettings& s) : e(s, {}, ScanStepFlags{}) {
    TestPage page(420, 360, true, 0);
    page.RectBgr(0, 0, 420, 360, 215, 235, 240);
    for (int y = 60; y < 300; y += 40) page.Rect(40, y, 340, 6, 20);
    for (int y = 0; y < 360; ++y)
      for (int x = 0; x < 420; ++x) {
        const int d2 = (x - 210) * (x - 210) + (y - 180) * (y - 180);
        if (d2 < 110 * 110 && d2 >= 100 * 100 && page.Grey(x, y) != 20) page.SetBgr(x, y, 50, 45, 210);
      }
    e.Planes().gray = page.gray;
    e.Planes().color = page.colour;
    e.Planes().width = 420;
    e.Planes().height = 360;
    e.Planes().srcBitCount = 24;
    e.Planes().xDpi = e.Planes().yDpi = 300;
    e.SetResult(ImageBuffer(page.colour));
  }
  int64_t RedPixels() const {
    const ImageBuffer& r = e.Result();
    int64_t n = 0;
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        const uint8_t* p = r.Row(y) + 3 * x;
        n += IsColourPixel(p[0], p[1], p[2], {0.15f, 25, true});
      }
    return n;
  }
};

TEST(ColourSteps, EachStepChangesTheEnginesPage) {
  ProcessSettings s;
  {
    ColourEngine c(s);
    const int64_t red = c.RedPixels();
    ASSERT_GT(red, 5000);
    ProgramPipelineSteps().RemoveRedStamps(c.e);
    EXPECT_EQ(c.RedPixels(), 0);
  }
  {
    ColourEngine c(s);
    const ImageBuffer before = c.e.Result();
    ProgramPipelineSteps().StrengthenRedStamps(c.e);
    EXPECT_NE(c.e.Result().pixels, before.pixels);
    EXPECT_EQ(c.e.Result().Row(5)[3 * 5], before.Row(5)[3 * 5]) << "outside the seal";
  }
  {
    ColourEngine c(s);
    s.rmcolor.type = kRemoveAllColours;
    s.rmcolor.radius = 0.0f;
    c.e.Settings() = s;
    ProgramPipelineSteps().RemoveColour(c.e);
    EXPECT_EQ(c.RedPixels(), 0);
    EXPECT_EQ(c.e.Result().Row(62)[3 * 60], 20) << "black stays";
  }
  {
    ColourEngine c(s);
    ProgramPipelineSteps().ChangeBkColor(c.e);
    const uint8_t* white = c.e.Result().Row(5) + 3 * 5;
    EXPECT_NE(white[0], 215) << "the paper is recoloured";
  }
  {
    // 0x1 works on the planes before deskewing: the tinted paper turns
    // white in colour; the grey path lifts the grey plane.
    ColourEngine c(s);
    ProgramPipelineSteps().RemoveBkColor(c.e, 24);
    EXPECT_EQ(c.e.Planes().color.Row(5)[3 * 5 + 1], 255);
    ColourEngine g(s);
    const uint8_t paper = g.e.Planes().gray.Row(5)[5];
    ProgramPipelineSteps().RemoveBkColor(g.e, 8);
    EXPECT_GT(g.e.Planes().gray.Row(5)[5], paper);
    EXPECT_EQ(g.e.Planes().color.Row(5)[3 * 5], 215) << "the grey path leaves the colour plane";
  }
}

}  // namespace
}  // namespace velodoc
