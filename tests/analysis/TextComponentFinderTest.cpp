// The text-only image of the cut-white-borders step.
#include <gtest/gtest.h>

#include "analysis/TextComponentFinder.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::Ring;
using test::SetGrey;
using test::WhitePage;

struct Page {
  ImageBuffer grey;
  ImageBuffer colour;
};

// A colour page whose dark pixels are (10, 20, 30) and whose grey plane holds
// their grey.
Page Draw(int w, int h, void (*draw)(ImageBuffer&)) {
  Page p{WhitePage(w, h), WhitePage(w, h, 24)};
  draw(p.grey);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (p.grey.Row(y)[x] == 255) continue;
      uint8_t* c = p.colour.Row(y) + 3 * x;
      c[0] = 10, c[1] = 20, c[2] = 30;
    }
  }
  return p;
}

TextComponentFinderRequest RequestFor(Page& p, bool colour = true) {
  TextComponentFinderRequest r;
  r.page.gray = p.grey.Data();
  r.page.color = colour ? p.colour.Data() : nullptr;
  r.page.width = p.grey.width;
  r.page.height = p.grey.height;
  r.page.bitDepth = colour ? 24 : 8;
  r.threshold = 160;
  r.page.dpi = 300;
  r.page.imageName = "page.jpg";
  return r;
}

bool IsWhite(const ImageBuffer& colour, int x, int y) {
  const uint8_t* c = colour.Row(y) + 3 * x;
  return c[0] == 255 && c[1] == 255 && c[2] == 255;
}

void Letters(ImageBuffer& g) {
  Ring(g, 20, 20, 59, 59, 6);  // a 5 mm ring letter
  Ring(g, 100, 20, 59, 59, 6);
  FillRect(g, 20, 150, 354, 1, 0);  // a rule 1 px by 30 mm
  SetGrey(g, 380, 190, 0);          // a speck far from the text
  SetGrey(g, 160, 50, 0);           // a speck on the text line
}

TEST(TextComponentFinder, KeepsOnlyTheCharacters) {
  Page p = Draw(400, 200, Letters);
  CTextComponentFinder finder;
  finder.Find(RequestFor(p));
  EXPECT_FLOAT_EQ(finder.DominantTypeSizeMm(), 5.29f);
  EXPECT_TRUE(finder.LinesHorizontal());
  EXPECT_EQ(finder.ImageName(), "page.jpg");
  EXPECT_FALSE(IsWhite(p.colour, 20, 20));   // ring
  EXPECT_FALSE(IsWhite(p.colour, 100, 25));  // ring
  EXPECT_FALSE(IsWhite(p.colour, 160, 50));  // joined to the line
  EXPECT_TRUE(IsWhite(p.colour, 20, 150));   // rule: kind 6, never painted
  EXPECT_TRUE(IsWhite(p.colour, 380, 190));  // speck: kind 2
  EXPECT_TRUE(IsWhite(p.colour, 50, 50));    // the inside of a ring stays white
  int kinds[8] = {};
  for (const auto& r : finder.Components()) ++kinds[r.kind];
  EXPECT_EQ(kinds[1], 3);
  EXPECT_EQ(kinds[6], 1);
  EXPECT_EQ(kinds[2], 1);
  // The grey plane of a colour page is only read.
  EXPECT_EQ(p.grey.Row(150)[20], 0);
}

TEST(TextComponentFinder, GreyPageKeepsTheCharactersInItsGreyCopy) {
  Page p = Draw(400, 200, Letters);
  const ImageBuffer colourBefore = p.colour;
  CTextComponentFinder finder;
  finder.Find(RequestFor(p, false));
  EXPECT_EQ(p.colour.pixels, colourBefore.pixels);
  EXPECT_EQ(p.grey.Row(20)[20], 0);
  EXPECT_EQ(p.grey.Row(150)[20], 255);
  EXPECT_EQ(p.grey.Row(190)[380], 255);
}

TEST(TextComponentFinder, EmptyPageAndRefusedRequests) {
  // A page with no dark pixel: empty list, the size of the previous page,
  // lines horizontal, an all-white colour plane.
  CTextComponentFinder finder;
  Page text = Draw(400, 200, Letters);
  finder.Find(RequestFor(text));
  ASSERT_FLOAT_EQ(finder.DominantTypeSizeMm(), 5.29f);
  Page blank = Draw(50, 40, [](ImageBuffer&) {});
  for (auto& b : blank.colour.pixels) b = 200;  // light but not white
  finder.Find(RequestFor(blank));
  EXPECT_TRUE(finder.Components().empty());
  EXPECT_FLOAT_EQ(finder.DominantTypeSizeMm(), 5.29f);
  EXPECT_TRUE(finder.LinesHorizontal());
  for (uint8_t b : blank.colour.pixels) ASSERT_EQ(b, 255);

  // Refused: nothing changes.
  Page p = Draw(60, 60, [](ImageBuffer& g) { Ring(g, 5, 5, 30, 30, 3); });
  const ImageBuffer before = p.colour;
  TextComponentFinderRequest r = RequestFor(p);
  r.page.gray = nullptr;
  finder.Find(r);
  r = RequestFor(p);
  r.page.width = 0;
  finder.Find(r);
  r = RequestFor(p);
  r.page.height = -3;
  finder.Find(r);
  EXPECT_EQ(p.colour.pixels, before.pixels);
  EXPECT_TRUE(finder.Components().empty());
}

}  // namespace
}  // namespace velodoc
