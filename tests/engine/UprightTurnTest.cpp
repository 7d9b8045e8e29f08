// Operation 0x4000 按文字方向旋正 in the engine: the quarter turn of the
// result, a page lying in each orientation turned back pixel for pixel (again
// on the same engine, in grey and in colour), and the operation in a run of
// the built-in sequence and of the operator's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "analysis/TextDirectionAnalyzer.h"
#include "engine/ImageProcessor.h"
#include "engine/PipelineSteps.h"
#include "imaging/Rotation.h"
#include "tests/analysis/AnalysisFixtures.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc {
namespace {

using namespace velodoc::testing;

// The same page in BGR, grey in every channel.
ImageBuffer InColour(const ImageBuffer& grey) {
  ImageBuffer c(grey.width, grey.height, 24);
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x) std::memset(c.Row(y) + 3 * x, grey.Row(y)[x], 3);
  return c;
}

ImageBuffer Lying(const ImageBuffer& upright, int angle) {
  ImageBuffer page;
  TurnQuarter(upright.Data(), upright.width, upright.height, upright.bitCount, angle, page);
  return page;
}

bool SamePixels(const ImageBuffer& a, const ImageBuffer& b) {
  if (a.width != b.width || a.height != b.height || a.bitCount != b.bitCount) return false;
  const size_t row = static_cast<size_t>(a.width) * (a.bitCount / 8);
  for (int y = 0; y < a.height; ++y)
    if (!std::equal(a.Row(y), a.Row(y) + row, b.Row(y))) return false;
  return true;
}

CImageProcessor EngineWithOperation() {
  ProcessSettings s = DefaultProcessSettings();
  s.correct.on = 0;
  s.rotatetextdirect.on = 1;
  const auto& table = OperationTable();
  return CImageProcessor(s, std::vector<OperationOrderEntry>(table.begin(), table.end()), ScanStepFlags{});
}

// The step's turn: a 2000 x 3000 page gives 3000 x 2000 for -90 and -270 and
// keeps its size for -180; every pixel lands once, nothing is filled.
TEST(UprightTurn, TheResultTurnedByWholePixels) {
  ImageBuffer page(2000, 3000, 8, 200);
  page.xDpi = 300;
  page.yDpi = 200;
  page.Row(0)[0] = 7;  // the bottom-left corner
  struct Case {
    int angle, width, height;
    int cornerX, cornerY;  // where the bottom-left corner lands
  };
  for (const Case c : {Case{-90, 3000, 2000, 2999, 0}, Case{-180, 2000, 3000, 1999, 2999},
                       Case{-270, 3000, 2000, 0, 1999}}) {
    const ImageBuffer turned = RotatePageQuarterTurn(c.angle, page);
    EXPECT_EQ(turned.width, c.width) << c.angle;
    EXPECT_EQ(turned.height, c.height) << c.angle;
    EXPECT_EQ(turned.xDpi, 300);
    EXPECT_EQ(turned.yDpi, 200);
    EXPECT_EQ(turned.Row(c.cornerY)[c.cornerX], 7) << c.angle;
    EXPECT_EQ(std::count(turned.pixels.begin(), turned.pixels.end(), uint8_t{7}), 1) << c.angle;
    EXPECT_EQ(std::count(turned.pixels.begin(), turned.pixels.end(), uint8_t{200}), 2000 * 3000 - 1)
        << c.angle;
  }
  EXPECT_TRUE(RotatePageQuarterTurn(45, page).Empty());
  EXPECT_TRUE(RotatePageQuarterTurn(-90, ImageBuffer{}).Empty());
  // The analysis copies of a colour page.
  const ImageBuffer colour(5, 3, 24, 9);
  const ImageBuffer copy = RotateQuarterTurnsGray(-90, colour.Data(), 5, 3, 24);
  EXPECT_EQ(copy.width, 3);
  EXPECT_EQ(copy.height, 5);
  EXPECT_EQ(copy.bitCount, 24);
}

// The turn is exact, so a page lying sideways or upside down comes back as it
// was. The turned page is the result; a second turn on the same engine starts
// from it (run under the sanitizers: nothing freed is read). A page without
// strokes and an engine without a result stay as they are.
TEST(UprightTurn, LyingPagesComeBackPixelForPixel) {
  IPipelineSteps& steps = ProgramPipelineSteps();
  const ImageBuffer grey = test::CharacterPage();
  for (const ImageBuffer& upright : {grey, InColour(grey)}) {
    for (int lying : {-90, -180, -270}) {
      CImageProcessor e = EngineWithOperation();
      e.SetResult(Lying(upright, lying));
      steps.RotateByTextDirection(e);
      EXPECT_TRUE(SamePixels(e.Result(), upright)) << upright.bitCount << " " << lying;
      e.SetResult(RotatePageQuarterTurn(-180, e.Result()));
      steps.RotateByTextDirection(e);
      EXPECT_TRUE(SamePixels(e.Result(), upright)) << upright.bitCount << " " << lying;
    }
  }
  CImageProcessor e = EngineWithOperation();
  steps.RotateByTextDirection(e);
  EXPECT_FALSE(e.HasResult());
  const ImageBuffer white = Lying(test::WhitePage(300, 200), -90);
  e.SetResult(ImageBuffer(white));
  steps.RotateByTextDirection(e);
  EXPECT_TRUE(SamePixels(e.Result(), white));
}

BmpImage BmpOf(const ImageBuffer& page) {
  BmpImage b;
  b.Allocate(page.width, page.height, page.bitCount,
             page.bitCount == 8 ? GreyPalette() : std::vector<BmpPaletteEntry>{}, 300, 300);
  for (int y = 0; y < page.height; ++y) std::memcpy(b.Row(y), page.Row(y), page.width * (page.bitCount / 8));
  return b;
}

// Through the pipeline, as a batch runs a file: the built-in sequence and the
// operator's order (two other entries exchanged), grey and colour PNG pages.
TEST(UprightTurn, RunsInTheBuiltInSequenceAndInTheOperatorsOrder) {
  const ImageBuffer grey = test::CharacterPage();
  auto order = std::vector<OperationOrderEntry>(OperationTable().begin(), OperationTable().end());
  std::swap(order[0], order[1]);
  for (const bool colour : {false, true}) {
    const ImageBuffer upright = colour ? InColour(grey) : grey;
    for (const bool ordered : {false, true}) {
      TempFolder dir;
      fs::create_directory(dir / "src");
      const fs::path source = dir / "src" / "page.png";
      WriteSource(source, BmpOf(Lying(upright, -270)), ImageFormat::kPng);
      const std::vector<uint8_t> before = ReadBytes(source);
      CImageProcessor e(
          EngineWithOperation().Settings(),
          ordered ? order
                  : std::vector<OperationOrderEntry>(OperationTable().begin(), OperationTable().end()),
          ScanStepFlags{});
      e.SetSourcePath(source);
      ASSERT_TRUE(e.ReadWholeFile(source));
      ASSERT_TRUE(e.ProcessImage(source, dir / "out", "page.png", 0, true));
      EXPECT_EQ(e.Passes().userOrder, ordered ? 1 : 0);
      ASSERT_TRUE(e.WriteResults());
      ImageDecoder decoder;
      BmpImage written;
      ASSERT_TRUE(decoder.Decode(ReadBytes(dir / "out" / "page.png"), ImageFormat::kPng, written));
      ASSERT_EQ(written.Width(), upright.width);
      ASSERT_EQ(written.Height(), upright.height);
      ASSERT_EQ(written.BitCount(), upright.bitCount);
      int wrong = 0;
      for (int y = 0; y < upright.height; ++y)
        wrong += !std::equal(upright.Row(y), upright.Row(y) + upright.width * (upright.bitCount / 8),
                             written.Row(y));
      EXPECT_EQ(wrong, 0) << colour << " " << ordered;
      EXPECT_EQ(ReadBytes(source), before);
    }
  }
}

}  // namespace
}  // namespace velodoc
