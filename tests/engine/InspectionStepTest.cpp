// The inspection sequence of the program's steps: each of the four checks
// runs only when the engine's criteria turn it on, on the first frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/ImageProcessor.h"
#include "imaging/Rotation.h"
#include "tests/analysis/AnalysisFixtures.h"
#include "tests/analysis/SkewFixtures.h"
#include "tests/engine/EngineTestSupport.h"

namespace velodoc::testing {
namespace {

// A grey A4 page at 150 DPI, written as PNG frames of one TIFF or as one PNG.
BmpImage A4Page(bool text) {
  test::TextLayout layout;
  layout.width = 1240;
  layout.height = 1754;
  const cv::Mat top =
      text ? test::Turned(test::TextPage(layout), 1.5) : cv::Mat(1754, 1240, CV_8UC1, cv::Scalar(255));
  const ImageBuffer plane = test::FromTopDown(top);
  BmpImage page;
  page.Allocate(plane.width, plane.height, 8, GreyPalette(), 150, 150);
  std::memcpy(page.pixels.data(), plane.Data(), plane.pixels.size());
  return page;
}

struct Inspected {
  int32_t bits = 0;
  float skew = 0;
  int blank = 0;
  int32_t size = 0;
  float borderArea = 0;
  int32_t borderCount = 0;
  int32_t stainCount = 0;
};

Inspected Inspect(const fs::path& file, const DetectSettings& criteria) {
  CImageProcessor e(ProcessSettings(), {}, ScanStepFlags{}, criteria);
  e.SetMode(kModeInspect);
  EXPECT_TRUE(e.ReadWholeFile(file) && e.LoadImageFile(file, true));
  e.InspectImage(file.parent_path(), PathToUtf8(file.filename()));
  EXPECT_EQ(e.Source().frameIndex, 0) << "the first frame only";
  return {e.Measurements().checkBits, e.Measurements().skew,       e.FrameIsBlank(),
          e.Measurements().sizeClass, e.Measurements().borderArea, e.Measurements().borderCount,
          e.Measurements().stainCount};
}

DetectSettings Checks(int32_t bits) {
  DetectSettings d;
  for (const int32_t bit : kCheckBitOrder) d.SetCheckEnabled(bit, (bits & bit) != 0);
  return d;
}

}  // namespace

TEST(InspectionStep, EachCheckRunsWhenItsItemIsOn) {
  const fs::path dir = fs::temp_directory_path() / ("velodoc_inspectstep_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path text = dir / "text.png", white = dir / "white.tif";
  WriteSource(text, A4Page(true), ImageFormat::kPng);
  {
    TiffPageWriter writer;  // a white first frame and a text page after it
    ASSERT_TRUE(writer.Open(white));
    ASSERT_TRUE(writer.AppendPage(A4Page(false).View(), {}));
    ASSERT_TRUE(writer.AppendPage(A4Page(true).View(), {}));
    ASSERT_TRUE(writer.Close());
  }

  const Inspected all = Inspect(text, Checks(0xFF));
  EXPECT_EQ(all.bits, 0xFD) << "every item has its bit; 0x2 is none";
  EXPECT_NEAR(std::fabs(all.skew), 1.5f, 0.3f);
  EXPECT_EQ(all.blank, 0);
  EXPECT_EQ(all.size, 4) << "A4 at 150 DPI";

  const Inspected blank = Inspect(white, Checks(0xFF));
  EXPECT_EQ(blank.bits, 0xFD);
  EXPECT_EQ(blank.blank, 1) << "the white first frame";
  EXPECT_EQ(blank.skew, 0.0f);

  const Inspected dpiOnly = Inspect(text, Checks(kCheckDpi));
  EXPECT_EQ(dpiOnly.bits, 0x80);
  EXPECT_EQ(dpiOnly.skew, 0.0f);
  EXPECT_EQ(dpiOnly.size, 0);
  EXPECT_EQ(Inspect(text, Checks(0)).bits, 0);

  DetectSettings tight = Checks(kCheckPaperSize);
  tight.sizetolerance = 0;  // 1240 x 1754 against 1239 x 1753
  EXPECT_EQ(Inspect(text, tight).size, 0);
  fs::remove_all(dir);
}

// A dark strip along the left edge is a black border; specks off the text are
// stains. The measures leave the page for the later checks as it was.
TEST(InspectionStep, BlackBorderAndStainMeasures) {
  const fs::path dir = fs::temp_directory_path() / ("velodoc_inspectborder_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  BmpImage page = A4Page(true);
  for (int y = 300; y < 1400; ++y) {
    uint8_t* row = page.Row(y);
    std::memset(row, 10, 40);                       // the strip
    if (y % 300 == 0) std::memset(row + 60, 0, 3);  // a speck in the left margin
  }
  const fs::path file = dir / "border.png";
  WriteSource(file, page, ImageFormat::kPng);
  const Inspected clean = Inspect(file, Checks(kCheckBlackBorder | kCheckStains));
  EXPECT_EQ(clean.bits, kCheckBlackBorder | kCheckStains);
  EXPECT_GE(clean.borderCount, 1);
  // 40 x 1100 px (42 x 1102 on the thickened copy) at 150 DPI: at least
  // 42 x 1102 / 5 / 150 x 25.4 mm².
  EXPECT_GE(clean.borderArea, 42.0f * 1102.0f / 5.0f / 150.0f * 25.4f);
  EXPECT_GE(clean.stainCount, 1);
  EXPECT_EQ(Inspect(file, Checks(kCheckStains)).stainCount, clean.stainCount)
      << "the border measure left the page for the stain measure as it was";

  CImageProcessor e(ProcessSettings(), {}, ScanStepFlags{}, Checks(kCheckBlackBorder));
  ASSERT_TRUE(e.ReadWholeFile(file) && e.LoadImageFile(file, true));
  const ImageBuffer before = e.Planes().gray;
  e.InspectImage(dir, "border.png");
  EXPECT_EQ(e.Measurements().borderCount, clean.borderCount);
  EXPECT_EQ(e.Planes().gray.pixels, before.pixels) << "the measure painted copies";
  EXPECT_TRUE(e.Kept().gray.Empty() && e.Kept().color.Empty()) << "and freed them";
  fs::remove_all(dir);
}

// The text angle is the turn that makes the text upright, of the page as it
// lies and turned by -90, -180 and -270 degrees; ties keep the earlier angle.
TEST(InspectionStep, TextAngleOfAPageLyingInEachOrientation) {
  struct Scores {
    std::array<int32_t, 4> s;
    int32_t angle;
  };
  for (const Scores& c : {Scores{{5, 1, 5, 1}, 0}, Scores{{1, 7, 2, 7}, 90}, Scores{{3, 1, 9, 2}, 180},
                          Scores{{1, 2, 3, 4}, 270}, Scores{{0, 0, 0, 0}, 0}})
    EXPECT_EQ(InspectionTextAngle(c.s), c.angle);

  const ImageBuffer upright = test::CharacterPage();
  for (const int lying : {0, -90, -180, -270}) {
    CImageProcessor e(ProcessSettings(), {}, ScanStepFlags{}, Checks(kCheckTextAngle));
    if (lying == 0)
      e.Planes().gray = upright;
    else
      ASSERT_TRUE(TurnQuarter(upright.Data(), upright.width, upright.height, 8, lying, e.Planes().gray));
    e.Planes().width = e.Planes().gray.width;
    e.Planes().height = e.Planes().gray.height;
    e.Planes().bitCount = e.Planes().srcBitCount = 8;
    const ImageBuffer before = e.Planes().gray;
    e.InspectImage("", "page.png");
    EXPECT_EQ(e.Measurements().checkBits, kCheckTextAngle);
    EXPECT_EQ(e.Measurements().textAngle, (360 + lying) % 360) << lying;
    EXPECT_EQ(e.Planes().gray.pixels, before.pixels);
  }
}

}  // namespace velodoc::testing
