// Cutting white borders and the fixed output size.
#include <gtest/gtest.h>

#include <tuple>

#include "analysis/OutputSize.h"
#include "analysis/WhiteBorders.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::WhitePage;

WhiteBorderRequest RequestFor(ImageBuffer& page, int margin = 25) {
  WhiteBorderRequest r;
  r.page.width = page.width;
  r.page.height = page.height;
  r.page.bitDepth = page.bitCount;
  (page.bitCount == 24 ? r.page.color : r.page.gray) = page.Data();
  r.marginLeft = r.marginRight = r.marginTop = r.marginBottom = margin;
  r.pageWidth = page.width;
  r.pageHeight = page.height;
  return r;
}

// A black block with one pixel of grey 30 inside. A 24-bit page of only black
// and white has Otsu threshold 0 and shows no content at all; a third level
// puts the threshold at 30.
void InkBlock(ImageBuffer& page, int left, int top, int width, int height) {
  FillRect(page, left, top, width, height, 0);
  FillRect(page, left + width / 2, top + height / 2, 1, 1, 30);
}

bool Cut(const WhiteBorderRequest& r, ImageBuffer& crop, ContentEdges& edges) {
  return r.page.bitDepth == 24 ? CutWhiteBorders(r, crop, edges) : CutWhiteBordersGray(r, crop, edges);
}

TEST(WhiteBorders, MarginsAroundTheContent) {
  // Content over columns 300..2100 and buffer rows 50..149 of a 2480-wide page.
  struct Case {
    int margin, marginTop, marginBottom;
    ContentEdges kept;
  } cases[] = {
      {25, 25, 25, {275, 2125, 25, 174}},
      {25, 10, 40, {275, 2125, 10, 159}},  // 10 rows stay above the content, 40 below
      {0, 0, 0, {300, 2100, 50, 149}},
      {500, 100, 100, {0, 2479, 0, 199}},                       // margins past the page stop at its sides
      {2147483647, 2147483647, 2147483647, {0, 2479, 0, 199}},  // never wrapping past the int range
  };
  for (const int bits : {8, 24}) {
    for (const Case& c : cases) {
      ImageBuffer page = WhitePage(2480, 200, bits);
      InkBlock(page, 300, 50, 1801, 100);
      WhiteBorderRequest r = RequestFor(page, c.margin);
      r.marginTop = c.marginTop;
      r.marginBottom = c.marginBottom;
      ImageBuffer crop;
      ContentEdges e;
      ASSERT_TRUE(Cut(r, crop, e)) << bits;
      EXPECT_EQ(e.left, c.kept.left) << bits << " " << c.margin;
      EXPECT_EQ(e.right, c.kept.right);
      EXPECT_EQ(e.first, c.kept.first);
      EXPECT_EQ(e.last, c.kept.last);
      EXPECT_EQ(crop.width, c.kept.Width());
      EXPECT_EQ(crop.height, c.kept.Height());
      EXPECT_EQ(crop.bitCount, bits);
      // The content's bottom-left pixel sits at the kept margins.
      const int x = 300 - c.kept.left, y = 50 - c.kept.first;
      EXPECT_EQ(crop.Row(y)[x * bits / 8], 0);
      if (x > 0) {
        EXPECT_EQ(crop.Row(y)[(x - 1) * bits / 8], 255);
      }
      if (y > 0) {
        EXPECT_EQ(crop.Row(y - 1)[x * bits / 8], 255);
      }
    }
  }
}

TEST(WhiteBorders, BlankPagesAndRefusalsCutNothing) {
  for (const int bits : {8, 24}) {
    ImageBuffer page = WhitePage(300, 200, bits);
    ImageBuffer crop = WhitePage(7, 7);
    ContentEdges e;
    EXPECT_FALSE(Cut(RequestFor(page), crop, e));
    EXPECT_FALSE(e.Found());
    EXPECT_EQ(crop.width, 7);  // left as it was

    FillRect(page, 100, 50, 50, 50, 0);
    WhiteBorderRequest off = RequestFor(page);
    off.enabled = false;
    EXPECT_FALSE(Cut(off, crop, e));
    WhiteBorderRequest none = RequestFor(page);
    none.page.gray = none.page.color = nullptr;
    EXPECT_FALSE(Cut(none, crop, e));
    EXPECT_EQ(crop.width, 7);
  }
}

TEST(WhiteBorders, LinesAreContentStrictlyAboveTheCheckScale) {
  // 100 rows at 2 %: a column needs more than 2 content pixels.
  ImageBuffer page = WhitePage(200, 100);
  FillRect(page, 20, 10, 1, 2, 0);    // 2 pixels: paper
  FillRect(page, 40, 10, 1, 3, 0);    // 3 pixels: content
  FillRect(page, 40, 10, 120, 3, 0);  // and a bar so that some rows count
  ContentSearch search;
  const ContentEdges e = FindContentEdges(page.Data(), 200, 100, 8, search);
  EXPECT_EQ(e.left, 40);
  EXPECT_EQ(e.right, 159);
  EXPECT_EQ(e.first, 10);
  EXPECT_EQ(e.last, 12);
}

TEST(WhiteBorders, FixedThresholdAndOtsu) {
  // Content of grey 150 on white, a mark of grey 60 elsewhere.
  ImageBuffer page = WhitePage(200, 100, 24);
  FillRect(page, 20, 20, 40, 40, 150);
  FillRect(page, 150, 20, 10, 40, 60);
  ContentSearch fixed;
  fixed.thresholdType = 1;
  fixed.threshold = 128;  // only the dark mark
  EXPECT_EQ(FindContentEdges(page.Data(), 200, 100, 24, fixed).left, 150);
  fixed.threshold = 151;  // grey below 151: both
  EXPECT_EQ(FindContentEdges(page.Data(), 200, 100, 24, fixed).left, 20);
  fixed.threshold = 150;  // 150 is not below 150
  EXPECT_EQ(FindContentEdges(page.Data(), 200, 100, 24, fixed).left, 150);
  fixed.threshold = 900;  // taken as typed: everything is content, nothing wraps
  EXPECT_EQ(FindContentEdges(page.Data(), 200, 100, 24, fixed).left, 0);
  // Otsu's threshold is 150, the top level of its dark class, and a grey at
  // or above the threshold is paper: only the mark is content.
  EXPECT_EQ(FindContentEdges(page.Data(), 200, 100, 24, ContentSearch{}).left, 150);
}

TEST(WhiteBorders, BlackAndWhitePagesByDepth) {
  // Only 0 and 255: the 8-bit Otsu mask is the page itself, the 24-bit one
  // (threshold 0) is all paper, so only the grey page is cut.
  for (const int bits : {8, 24}) {
    ImageBuffer page = WhitePage(300, 200, bits);
    FillRect(page, 100, 50, 50, 50, 0);
    ImageBuffer crop;
    ContentEdges e;
    EXPECT_EQ(Cut(RequestFor(page, 0), crop, e), bits == 8) << bits;
  }
}

TEST(WhiteBorders, MaxCutIsTheColourCutsOnly) {
  // Content from column 500 on a 2480-wide page, 4 %: F = trunc(4 x 0.01 x
  // 2480) = 99, so the left edge becomes 99 and the right at least 2381.
  for (const int bits : {24, 8}) {
    ImageBuffer page = WhitePage(2480, 120, bits);
    InkBlock(page, 500, 40, 1000, 40);
    WhiteBorderRequest r = RequestFor(page, 0);
    r.limitCut = true;
    ImageBuffer crop;
    ContentEdges e;
    ASSERT_TRUE(Cut(r, crop, e));
    if (bits == 24) {
      EXPECT_EQ(e.left, 99);
      EXPECT_EQ(e.right, 2381);
      EXPECT_EQ(e.first, 4);  // G = trunc(4 x 0.01 x 120) = 4
      EXPECT_EQ(e.last, 116);
    } else {
      EXPECT_EQ(e.left, 500);  // the 8-bit cut has no limit
      EXPECT_EQ(e.right, 1499);
    }
  }
}

TEST(WhiteBorders, MaxCutEdgesStayOnASmallerResult) {
  // The working page is larger than the result (an earlier cut made it
  // smaller): page width - F lies past the result and is held to its last
  // column; the crop reads no pixel outside the result.
  ImageBuffer page = WhitePage(1000, 300, 24);
  InkBlock(page, 200, 100, 300, 100);
  WhiteBorderRequest r = RequestFor(page, 0);
  r.limitCut = true;
  r.pageWidth = 3000;   // F = 120
  r.pageHeight = 4000;  // G = 160
  ImageBuffer crop;
  ContentEdges e;
  ASSERT_TRUE(CutWhiteBorders(r, crop, e));
  EXPECT_EQ(e.left, 120);
  EXPECT_EQ(e.right, 999);
  EXPECT_EQ(e.first, 100);
  EXPECT_EQ(e.last, 299);
  EXPECT_EQ(crop.width, 880);
  EXPECT_EQ(crop.height, 200);

  // Crossed or outside edges are never cropped.
  ImageBuffer out = WhitePage(3, 3);
  EXPECT_FALSE(CropToEdges(page.Data(), 1000, 300, 24, ContentEdges{500, 400, 0, 10}, out));
  EXPECT_FALSE(CropToEdges(page.Data(), 1000, 300, 24, ContentEdges{0, 1000, 0, 10}, out));
  EXPECT_FALSE(CropToEdges(page.Data(), 1000, 300, 24, ContentEdges{0, 10, 20, 10}, out));
  EXPECT_EQ(out.width, 3);
}

TEST(WhiteBorders, SearchesTheDetectionImageAndCutsTheResult) {
  // The text-only copy shows the content at 100..199; the result also has a
  // picture at 300..399 that the copy left out. The result is cut, and the
  // crop may be made from the buffer that receives it.
  ImageBuffer result = WhitePage(500, 100);
  FillRect(result, 100, 10, 100, 80, 0);
  FillRect(result, 300, 10, 100, 80, 0);
  ImageBuffer textOnly = WhitePage(500, 100);
  FillRect(textOnly, 100, 10, 100, 80, 0);
  WhiteBorderRequest r = RequestFor(result, 0);
  r.detection = textOnly.Data();
  ContentEdges e;
  ASSERT_TRUE(CutWhiteBordersGray(r, result, e));
  EXPECT_EQ(result.width, 100);
  EXPECT_EQ(result.height, 80);
  EXPECT_EQ(result.Row(0)[0], 0);
}

// ---- Fixed output size ----

OutputSizeRequest SizeRequest(int w, int h, int dpi = 300) {
  OutputSizeRequest r;
  r.page.width = w;
  r.page.height = h;
  r.xDpi = r.yDpi = dpi;
  r.widthPx = r.output.widpixel;
  r.heightPx = r.output.heipixel;
  return r;
}

TEST(OutputSize, PaperSizes) {
  EXPECT_EQ(PaperSize(kOutputPaperA4, 300, 300).width, 2480);
  EXPECT_EQ(PaperSize(kOutputPaperA4, 300, 300).height, 3508);
  EXPECT_EQ(PaperSize(kOutputPaperA3, 300, 300).width, 3508);
  EXPECT_EQ(PaperSize(kOutputPaperA3, 300, 300).height, 4961);
  EXPECT_EQ(PaperSize(kOutputPaperA2, 300, 300).width, 4961);
  EXPECT_EQ(PaperSize(kOutputPaperA2, 300, 300).height, 7016);
  EXPECT_EQ(PaperSize(kOutputPaperA4, 200, 400).height, 4677);  // each side at its own resolution
  EXPECT_EQ(PaperSize(3, 300, 300).width, 0);
  EXPECT_EQ(PaperSize(-1, 300, 300).width, 0);
}

// A canvas larger than any the settings window keeps (32768 pixels a side)
// is refused: the page stays as it was. A paper at an absurd resolution
// saturates instead of wrapping.
TEST(OutputSize, CanvasesBeyondTheWindowsRangeAreRefused) {
  ImageBuffer page = WhitePage(40, 30, 8);
  for (const auto [w, h, fits] :
       {std::tuple{32768, 2, true}, std::tuple{32769, 2, false}, std::tuple{2, 0, false},
        std::tuple{-5, 10, false}, std::tuple{2147483647, 2147483647, false}}) {
    OutputSizeRequest r = SizeRequest(40, 30);
    r.page.gray = page.Data();
    r.page.bitDepth = 8;
    r.output.sizetype = 1;
    r.output.maintainhw = 0;
    r.widthPx = w;
    r.heightPx = h;
    ImageBuffer canvas;
    EXPECT_EQ(FitOutputSize(r, canvas), fits) << w << " x " << h;
    if (!fits) EXPECT_TRUE(canvas.Empty());
  }
  EXPECT_EQ(PaperSize(kOutputPaperA2, 2147483647, 2147483647).width, 2147483647);
}

TEST(OutputSize, CanvasOfThePaperRule) {
  struct Case {
    int w, h;
    int outrange, maintainhw, bits;
    float tolerance;
    int cw, ch;
  } cases[] = {
      {2600, 3600, 0, 1, 8, 20, 2480, 3508},  // within 20 % of A4
      {3000, 4300, 0, 1, 8, 20, 3508, 4961},  // beyond A4: A3
      {6000, 9000, 0, 1, 8, 20, 6000, 9000},  // beyond A3, the last paper: its own size
      {2000, 2800, 1, 1, 8, 20, 2000, 2800},  // leaves its size: matches neither A4 nor A3
      {2000, 2807, 1, 1, 8, 20, 2480, 3508},  // 2807 >= 0.8 x 3508
      {3508, 2480, 0, 1, 8, 20, 3508, 2480},  // landscape keeps its orientation
      {3508, 2480, 0, 0, 8, 20, 2480, 3508},  // unless asked not to
      {2480, 3508, 0, 1, 8, 0, 2480, 3508},   // at A4 exactly: the 8-bit test holds at equality
      {2480, 3508, 0, 1, 24, 0, 3508, 4961},  // the 24-bit one needs strictly less: A3
      {2976, 4209, 0, 1, 8, 20, 2480, 3508},  // at 1.2 x A4 exactly (2976, 4209.6)
      {2976, 4209, 0, 1, 24, 20, 3508, 4961},
  };
  for (const Case& c : cases) {
    OutputSizeRequest r = SizeRequest(c.w, c.h);
    r.output.outrange = c.outrange;
    r.output.maintainhw = c.maintainhw;
    r.output.tolerance = c.tolerance;
    const CanvasSize size = OutputCanvasSize(r, c.bits);
    EXPECT_EQ(size.width, c.cw) << c.w << "x" << c.h << " bits " << c.bits;
    EXPECT_EQ(size.height, c.ch) << c.w << "x" << c.h << " bits " << c.bits;
  }
}

TEST(OutputSize, RangeResolutionAndFixedPixels) {
  // Only A4 in range: a page beyond it keeps its size.
  OutputSizeRequest r = SizeRequest(3000, 4300);
  r.output.rangemax = kOutputPaperA4;
  EXPECT_EQ(OutputCanvasSize(r, 8).width, 3000);
  // Up to A2.
  r = SizeRequest(4900, 7000);
  r.output.rangemax = kOutputPaperA2;
  EXPECT_EQ(OutputCanvasSize(r, 8).width, 4961);
  // Out-of-range indices take no paper.
  r = SizeRequest(2600, 3600);
  r.output.rangemin = 7;
  EXPECT_EQ(OutputCanvasSize(r, 8).width, 2600);
  // dpi.on measures papers at dpi.dst.
  r = SizeRequest(1300, 1800, 300);
  r.dpi.on = 1;
  r.dpi.dst = 150;
  EXPECT_EQ(OutputCanvasSize(r, 8).width, 1240);
  EXPECT_EQ(OutputCanvasSize(r, 8).height, 1754);

  // Fixed pixels: the size asked for, turned to the page's orientation with
  // output.maintainhw (then from the settings' width and height).
  r = SizeRequest(3000, 2000);
  r.output.sizetype = 1;
  r.widthPx = 1000;
  r.heightPx = 1500;
  r.output.widpixel = 1100;
  r.output.heipixel = 1600;
  EXPECT_EQ(OutputCanvasSize(r, 8).width, 1600);
  EXPECT_EQ(OutputCanvasSize(r, 8).height, 1100);
  r.output.maintainhw = 0;
  EXPECT_EQ(OutputCanvasSize(r, 8).width, 1000);
}

TEST(OutputSize, PlacesTheResultCentred) {
  // 2000 x 3000 on 2480 x 3508, white: bands of 240 columns and 254 rows.
  ImageBuffer page = WhitePage(2000, 3000);
  FillRect(page, 0, 0, 2000, 3000, 0);
  OutputSizeRequest r = SizeRequest(2000, 3000);
  r.page.gray = page.Data();
  r.output.sizetype = 1;
  ImageBuffer canvas;
  ASSERT_TRUE(FitOutputSize(r, canvas));
  ASSERT_EQ(canvas.width, 2480);
  ASSERT_EQ(canvas.height, 3508);
  EXPECT_EQ(canvas.Row(254)[239], 255);
  EXPECT_EQ(canvas.Row(254)[240], 0);
  EXPECT_EQ(canvas.Row(253)[240], 255);
  EXPECT_EQ(canvas.Row(3253)[2239], 0);
  EXPECT_EQ(canvas.Row(3254)[2239], 255);
  EXPECT_EQ(canvas.Row(3253)[2240], 255);

  // Black fill, 24-bit, wider and lower than the canvas: cut and padded
  // equally, the offsets truncated toward zero.
  ImageBuffer colour = WhitePage(21, 11, 24);
  for (int x = 0; x < 21; ++x) colour.Row(5)[3 * x] = static_cast<uint8_t>(x);
  ProcessSettings::Output o;
  o.fillcolor = 0;
  ImageBuffer small;
  ASSERT_TRUE(PlaceOnCanvasRgb(colour.Data(), 21, 11, 10, 20, o, small));
  EXPECT_EQ(small.Row(0)[0], 0);  // oy = (11 - 20) / 2 = -4: four black rows
  EXPECT_EQ(small.Row(4)[0], 255);
  EXPECT_EQ(small.Row(9)[0], 5);  // ox = (21 - 10) / 2 = 5: column 5 first
  EXPECT_EQ(small.Row(15)[0], 0);
  EXPECT_FALSE(PlaceOnCanvasRgb(colour.Data(), 21, 11, 0, 20, o, small));
  EXPECT_FALSE(PlaceOnCanvasRgb(nullptr, 21, 11, 10, 20, o, small));
  EXPECT_EQ(small.width, 10);
}

TEST(OutputSize, CutSideTakesTheExcessFromTheWiderMargin) {
  // Text 100 columns from the right, 300 from the left: the excess goes from
  // the left. Mirrored, it goes from the right.
  ProcessSettings::Output o;
  o.cutside = 1;
  for (const bool textRight : {true, false}) {
    ImageBuffer page = WhitePage(600, 100);
    FillRect(page, textRight ? 300 : 100, 0, 200, 100, 0);
    ImageBuffer canvas;
    ASSERT_TRUE(PlaceOnCanvas(page.Data(), 600, 100, 450, 100, o, canvas));
    if (textRight) {
      EXPECT_EQ(canvas.Row(50)[149], 255);  // ox = 150
      EXPECT_EQ(canvas.Row(50)[150], 0);
      EXPECT_EQ(canvas.Row(50)[349], 0);
    } else {
      EXPECT_EQ(canvas.Row(50)[99], 255);  // ox = 0
      EXPECT_EQ(canvas.Row(50)[100], 0);
    }
  }
  // A page without a dark column gives the excess from the left too.
  ImageBuffer blank = WhitePage(600, 100);
  blank.Row(0)[599] = 0;
  ImageBuffer canvas;
  ASSERT_TRUE(PlaceOnCanvas(blank.Data(), 600, 100, 450, 100, o, canvas));
  EXPECT_EQ(canvas.Row(0)[449], 0);
}

}  // namespace
}  // namespace velodoc
