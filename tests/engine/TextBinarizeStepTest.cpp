// The engine's text-binarisation step (0x80000) on the result.
#include <gtest/gtest.h>

#include "engine/ImageProcessor.h"
#include "engine/PipelineSteps.h"

namespace velodoc {
namespace {

// Light paper with a dark stroke and one red pixel.
ImageBuffer Page(int bits) {
  ImageBuffer page(60, 40, bits, 210);
  for (int y = 10; y < 30; ++y)
    for (int x = 20; x < 24; ++x)
      for (int k = 0; k < bits / 8; ++k) page.Row(y)[x * bits / 8 + k] = 40;
  if (bits == 24) {
    uint8_t* red = page.Row(20) + 3 * 45;
    red[0] = red[1] = 0;
    red[2] = 230;
  }
  return page;
}

TEST(TextBinarizeStep, BinarisesTheResultWithTheEnginesSettings) {
  for (int bits : {24, 8}) {
    for (int keepRed : {0, 1}) {
      CImageProcessor e(DefaultProcessSettings(), {}, {});
      e.Settings().binarize.on = 1;
      e.Settings().binarize.ignorered = keepRed;
      e.SetResult(Page(bits));
      ProgramPipelineSteps().BinarizeText(e);
      const ImageBuffer& r = e.Result();
      ASSERT_EQ(r.bitCount, bits);
      const int n = bits / 8;
      EXPECT_EQ(r.Row(20)[21 * n], 0) << bits;  // the stroke
      EXPECT_EQ(r.Row(5)[5 * n], 255) << bits;  // the paper
      if (bits == 24) {                         // the red pixel: kept, or as dark as its grey
        EXPECT_EQ(r.Row(20)[3 * 45 + 2], keepRed ? 230 : 0) << keepRed;
      }
    }
  }
}

}  // namespace
}  // namespace velodoc
