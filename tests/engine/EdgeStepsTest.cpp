// The edge steps in the engine: content centring, the two edge cuts and the
// fixed output size on grey and colour pages, their paths with the caller's
// settings, and the result they hand over.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/ImageProcessor.h"

namespace velodoc {
namespace {

ProcessSettings Only(int32_t bit) {
  ProcessSettings s = DefaultProcessSettings();
  s.EnableOnly(bit);
  return s;
}

void Fill(ImageBuffer& b, int left, int top, int w, int h, uint8_t v) {
  const int bpp = b.bitCount / 8;
  for (int y = top; y < top + h; ++y) std::memset(b.Row(y) + left * bpp, v, static_cast<size_t>(w * bpp));
}

// A white page of w x h with a dark block (and one pixel of grey 30, so that
// Otsu has three levels) over columns x..x+bw-1, buffer rows y..y+bh-1.
struct Page {
  ImageBuffer grey, colour;
  Page(int w, int h, int x, int y, int bw, int bh, uint8_t paper = 255)
      : grey(w, h, 8, paper), colour(w, h, 24, paper) {
    for (ImageBuffer* b : {&grey, &colour}) {
      Fill(*b, x, y, bw, bh, 0);
      Fill(*b, x + bw / 2, y + bh / 2, 1, 1, 30);
    }
  }
};

// An engine holding the page as decoded, grey or colour.
std::unique_ptr<CImageProcessor> EngineOver(const Page& page, bool colour, const ProcessSettings& s) {
  auto e = std::make_unique<CImageProcessor>(
      s, std::vector<OperationOrderEntry>(OperationTable().begin(), OperationTable().end()), ScanStepFlags{});
  e->Planes().gray = page.grey;
  if (colour) e->Planes().color = page.colour;
  e->Planes().width = page.grey.width;
  e->Planes().height = page.grey.height;
  e->Planes().bitCount = 8;
  e->Planes().srcBitCount = colour ? 24 : 8;
  e->Planes().xDpi = e->Planes().yDpi = 300;
  return e;
}

void RunPass(CImageProcessor& e) {
  e.RunOperations("out", "page.png");
}

TEST(EdgeSteps, EachStepOnGreyAndColourPages) {
  struct Case {
    int32_t bit;
    int width, height;  // of the result
  } cases[] = {
      // Block 600 x 400 at (500, 700) of 2000 x 3000; 3 mm kept: 33 px.
      {kOpCutWhiteEdges, 666, 466},
      // Within 20 % of A4: the page goes on an A4 canvas.
      {kOpFixedOutputSize, 2480, 3508},
      {kOpCenterContent, 2000, 3000},
  };
  for (const bool colour : {false, true}) {
    for (const Case& c : cases) {
      Page page(2000, 3000, 500, 700, 600, 400);
      ProcessSettings s = Only(c.bit);
      s.center.type = 3;
      auto e = EngineOver(page, colour, s);
      RunPass(*e);
      ASSERT_TRUE(e->HasResult());
      EXPECT_EQ(e->Result().bitCount, colour ? 24 : 8);
      EXPECT_EQ(e->Result().width, c.width) << c.bit << " colour " << colour;
      EXPECT_EQ(e->Result().height, c.height) << c.bit << " colour " << colour;
      EXPECT_EQ(e->OutputBits(), colour ? 24 : 8);
      if (c.bit == kOpCenterContent) {
        // L 500, R 901: +200 columns; T 700, B 1901: +600 rows.
        EXPECT_EQ(e->Result().Row(1300)[(700 - 1) * (colour ? 3 : 1)], 255);
        EXPECT_EQ(e->Result().Row(1300)[700 * (colour ? 3 : 1)], 0);
        EXPECT_EQ(e->Result().Row(1299)[800 * (colour ? 3 : 1)], 255);
      }
    }
  }
}

TEST(EdgeSteps, CutByBackgroundColourOnColourPagesOnly) {
  // A white sheet over columns 100..899, rows 50..1149 on a black bed.
  Page bed(1000, 1200, 0, 0, 1000, 1200);
  Fill(bed.grey, 100, 50, 800, 1100, 255);
  Fill(bed.colour, 100, 50, 800, 1100, 255);
  ProcessSettings s = Only(kOpCutByBackground);
  s.cutbybkcolor.white = 1;
  auto e = EngineOver(bed, true, s);
  RunPass(*e);
  EXPECT_EQ(e->Result().width, 800);
  EXPECT_EQ(e->Result().height, 1100);
  // On a grey page the step does not run.
  auto grey = EngineOver(bed, false, s);
  RunPass(*grey);
  EXPECT_EQ(grey->Result().width, 1000);
}

TEST(EdgeSteps, ALaterCutThatCutsNothingKeepsTheResult) {
  Page bed(600, 400, 0, 0, 600, 400);
  Fill(bed.colour, 50, 40, 500, 320, 255);
  auto e = EngineOver(bed, true, Only(kOpCutByBackground));
  e->SetResult(ImageBuffer(bed.colour));
  BkColorEdgeCutterRequest options;
  options.white = 1;
  CutResultByBkColor(*e, options);
  ASSERT_EQ(e->Result().width, 500);
  const ImageBuffer first = e->Result();
  // The result is now a white page: with skip white on, and with no colour
  // ticked, nothing is cut and the result is the first cut, whole.
  options.skipWhite = true;
  CutResultByBkColor(*e, options);
  BkColorEdgeCutterRequest none;
  CutResultByBkColor(*e, none);
  EXPECT_EQ(e->Result().width, first.width);
  EXPECT_EQ(e->Result().pixels, first.pixels);
}

TEST(EdgeSteps, WhiteBorderCutOnAResultSmallerThanThePage) {
  // The max-cut limits are shares of the working page (2000 wide here) while
  // the result is 800 wide: the edges stay on the result.
  Page page(800, 600, 300, 200, 200, 200);
  ProcessSettings s = Only(kOpCutWhiteEdges);
  s.cutwhite.limitcut = 1;
  auto e = EngineOver(page, true, s);
  e->SetResult(ImageBuffer(page.colour));
  e->Planes().width = 2000;
  e->Planes().height = 3000;
  const ContentEdges edges = CutResultWhiteBorders(*e, true, 2.0f, KeepMargins{}, s.cutwhite);
  EXPECT_EQ(edges.left, 80);  // F = 80
  EXPECT_EQ(edges.right, 799);
  EXPECT_EQ(edges.first, 120);  // G = 120
  EXPECT_EQ(edges.last, 599);
  EXPECT_EQ(e->Result().width, 720);
  EXPECT_EQ(e->Result().height, 480);
}

TEST(EdgeSteps, WhiteBorderCutOnTheTextOnlyCopy) {
  // Letters of 5 mm on the left (upright strokes black, the others grey 40,
  // so that the text-only copy keeps three grey levels), a large black
  // picture on the right: with text objects only the picture is not content
  // and is cut away.
  for (const bool colour : {false, true}) {
    Page page(1500, 500, 1000, 100, 300, 300);
    for (ImageBuffer* b : {&page.grey, &page.colour})
      for (int i = 0; i < 6; ++i) {
        Fill(*b, 100 + 80 * i, 200, 59, 6, 40);
        Fill(*b, 100 + 80 * i, 253, 59, 6, 40);
        Fill(*b, 100 + 80 * i, 200, 6, 59, 0);
        Fill(*b, 153 + 80 * i, 200, 6, 59, 0);
      }
    ProcessSettings s = Only(kOpCutWhiteEdges);
    s.cutwhite.allobj = 0;
    s.cutwhite.margin = 0;
    s.cutwhite.leftpixel = s.cutwhite.rightpixel = s.cutwhite.toppixel = s.cutwhite.bottompixel = 0;
    auto e = EngineOver(page, colour, s);
    RunPass(*e);
    EXPECT_EQ(e->CutWhiteEdges().left, 100) << colour;
    EXPECT_EQ(e->CutWhiteEdges().right, 558) << colour;
    EXPECT_EQ(e->Result().width, 459) << colour;
    EXPECT_EQ(e->Result().height, 59) << colour;
  }
}

TEST(EdgeSteps, OutputSizeForcedWithItsOwnSettings) {
  Page page(300, 200, 10, 10, 50, 50);
  auto e = EngineOver(page, false, Only(kOpDeskew));
  e->SetResult(ImageBuffer(page.grey));
  ProcessSettings::Output own;
  own.sizetype = 1;
  own.maintainhw = 0;
  own.fillcolor = 0;
  // Not the operation of this pass and not forced: nothing.
  FitResultToOutputSize(*e, 120, 90, false, own, ProcessSettings::Dpi{});
  EXPECT_EQ(e->Result().width, 300);
  // Forced: the manual window's size and fill.
  FitResultToOutputSize(*e, 120, 90, true, own, ProcessSettings::Dpi{});
  EXPECT_EQ(e->Result().width, 120);
  EXPECT_EQ(e->Result().height, 90);
  EXPECT_EQ(e->Result().Row(0)[0], 255);  // (90, 55) of the page: paper
  // A result that already is the canvas is not fitted again ...
  FitResultToOutputSize(*e, 60, 60, true, own, ProcessSettings::Dpi{});
  EXPECT_EQ(e->Result().width, 120);
  // ... until another page becomes the result.
  e->SetResult(ImageBuffer(page.grey));
  FitResultToOutputSize(*e, 60, 60, true, own, ProcessSettings::Dpi{});
  EXPECT_EQ(e->Result().width, 60);
}

TEST(EdgeSteps, OutputSizeInTheOperatorsOrder) {
  // Centring, then the fixed output size, each in a pass of its own.
  std::vector<OperationOrderEntry> order(OperationTable().begin(), OperationTable().end());
  std::swap(order.front(), order.back());
  ProcessSettings s = Only(kOpFixedOutputSize);
  s.center.on = 1;
  s.center.type = 1;
  s.output.sizetype = 1;
  s.output.widpixel = 400;
  s.output.heipixel = 300;
  s.output.maintainhw = 0;
  Page page(300, 200, 10, 10, 50, 50);
  CImageProcessor e(s, order, ScanStepFlags{});
  e.Planes().gray = page.grey;
  e.Planes().width = 300;
  e.Planes().height = 200;
  e.Planes().bitCount = 8;
  e.Planes().srcBitCount = 8;
  e.SetPasses({order.front(), order[8]}, 1);  // 0x20000, then 0x20; the centring pass: no fit
  ASSERT_EQ(e.Passes().operations[1].bit, kOpCenterContent);
  RunPass(e);
  EXPECT_EQ(e.Result().width, 300);
  e.PromoteResult();
  e.SetPasses({order.front(), order[8]}, 0);  // the fit's pass
  RunPass(e);
  EXPECT_EQ(e.Result().width, 400);
  EXPECT_EQ(e.Result().height, 300);
}

}  // namespace
}  // namespace velodoc
