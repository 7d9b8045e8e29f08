// Blank pages by threshold, by text and both ways.
#include <gtest/gtest.h>

#include "analysis/BlankPageDetector.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::Ring;
using test::SetGrey;
using test::WhitePage;

BlankPageDetectorRequest RequestFor(const ImageBuffer& grey, int type, bool bothWays = false) {
  BlankPageDetectorRequest r;
  r.page = ReaderViewOf(grey);
  r.page.dpi = 300;
  r.threshold = 128;
  r.contentPercent = 1.0f;
  r.textPercent = 0.1f;
  r.type = type;
  r.bothWays = bothWays;
  return r;
}

bool Judge(const ImageBuffer& grey, int type, bool bothWays = false) {
  CBlankPageDetector detector;
  detector.Detect(RequestFor(grey, type, bothWays));
  return detector.IsBlank();
}

TEST(BlankPageDetector, ByThresholdAtTheLimit) {
  // contentPercent 1.0 on 1000 x 1000: fewer than 10 000 content pixels.
  struct Case {
    int content;
    bool blank;
  } cases[] = {{0, true}, {9999, true}, {10000, false}};
  for (const Case& c : cases) {
    ImageBuffer page = WhitePage(1000, 1000);
    for (int i = 0; i < c.content; ++i) SetGrey(page, i % 1000, i / 1000, 127);
    SetGrey(page, 999, 999, 128);  // equal to the threshold: background
    CBlankPageDetector detector;
    detector.Detect(RequestFor(page, 1));
    EXPECT_EQ(detector.IsBlank(), c.blank) << c.content;
    EXPECT_EQ(detector.ContentPixels(), c.content);
    EXPECT_EQ(detector.TextArea(), -1);
  }
}

TEST(BlankPageDetector, ByTextAtTheLimit) {
  // textPercent 0.1 on 1000 x 1000: a character area of at most 1 000.
  struct Case {
    int w, h, stroke;
    bool blank;
  } cases[] = {{41, 26, 3, true},    // extents 40 x 25 = 1000
               {14, 78, 2, false}};  // extents 13 x 77 = 1001
  for (const Case& c : cases) {
    ImageBuffer page = WhitePage(1000, 1000);
    Ring(page, 100, 100, c.w, c.h, c.stroke);
    CBlankPageDetector detector;
    detector.Detect(RequestFor(page, 2));
    EXPECT_EQ(detector.TextArea(), (c.w - 1) * (c.h - 1));
    EXPECT_EQ(detector.IsBlank(), c.blank) << c.w << "x" << c.h;
  }
}

TEST(BlankPageDetector, DotsPhotosAndBothWays) {
  ImageBuffer dots = WhitePage(200, 200);  // 2 500 dots, a content limit of 400
  for (int y = 0; y < 200; y += 4) {
    for (int x = 0; x < 200; x += 4) SetGrey(dots, x, y, 0);
  }
  ImageBuffer fewDots = WhitePage(200, 200);
  for (int i = 0; i < 300; ++i) SetGrey(fewDots, (i % 50) * 4, (i / 50) * 4, 0);
  ImageBuffer photo = WhitePage(1000, 1000);
  FillRect(photo, 200, 200, 600, 600, 0);
  ImageBuffer text = WhitePage(1000, 1000);
  for (int i = 0; i < 4; ++i) Ring(text, 100 + i * 70, 100, 59, 59, 4);

  struct Case {
    const char* name;
    const ImageBuffer* page;
    bool byThreshold, byText, both;
  } cases[] = {
      {"many dots", &dots, false, true, false},
      {"few dots", &fewDots, true, true, true},
      {"large black photo", &photo, false, true, false},
      {"text with few dark pixels", &text, true, false, false},
      {"white page", nullptr, true, true, true},
  };
  const ImageBuffer white = WhitePage(300, 300);
  for (const Case& c : cases) {
    const ImageBuffer& page = c.page ? *c.page : white;
    EXPECT_EQ(Judge(page, 1), c.byThreshold) << c.name;
    EXPECT_EQ(Judge(page, 2), c.byText) << c.name;
    EXPECT_EQ(Judge(page, 1, true), c.both) << c.name;
    EXPECT_EQ(Judge(page, 2, true), c.both) << c.name;
  }
}

TEST(BlankPageDetector, TypeThresholdAndPercentEdges) {
  ImageBuffer page = WhitePage(100, 100);
  FillRect(page, 0, 0, 100, 50, 0);
  // Every type other than 2 decides by threshold.
  for (int type : {0, 1, 3, -1}) EXPECT_FALSE(Judge(page, type)) << type;
  EXPECT_TRUE(Judge(page, 2));  // a black band is no text
  CBlankPageDetector detector;
  BlankPageDetectorRequest r = RequestFor(page, 1);
  r.threshold = 0;  // no pixel is content
  detector.Detect(r);
  EXPECT_TRUE(detector.IsBlank());
  r.contentPercent = 0.0f;  // a limit of 0: no page is blank by threshold
  detector.Detect(r);
  EXPECT_FALSE(detector.IsBlank());
}

TEST(BlankPageDetector, RefusedRequestsKeepTheResult) {
  const ImageBuffer white = WhitePage(50, 50);
  CBlankPageDetector detector;
  EXPECT_FALSE(detector.IsBlank());
  detector.Detect(RequestFor(white, 1));
  ASSERT_TRUE(detector.IsBlank());
  BlankPageDetectorRequest r = RequestFor(white, 1);
  r.page.gray = nullptr;
  detector.Detect(r);
  EXPECT_TRUE(detector.IsBlank());
  r = RequestFor(white, 1);
  r.page.width = 0;
  detector.Detect(r);
  EXPECT_TRUE(detector.IsBlank());
  r = RequestFor(white, 1);
  r.page.height = -1;
  detector.Detect(r);
  EXPECT_TRUE(detector.IsBlank());
}

TEST(BlankPageStep, ColourPagesAreJudgedOnTheirThresholdedGrey) {
  // 200 pixels of grey 150 on a 100 x 100 page, a content limit of 100, the
  // threshold 200: content on a grey page, background on a colour page (the
  // copy is 0 only below grey 128).
  ImageBuffer grey = WhitePage(100, 100);
  ImageBuffer colour = WhitePage(100, 100, 24);
  for (int i = 0; i < 200; ++i) {
    SetGrey(grey, i % 100, i / 100, 150);
    uint8_t* c = colour.Row(i / 100) + 3 * (i % 100);
    c[0] = c[1] = c[2] = 150;
  }
  ProcessSettings::Rmblankpage s;
  s.type = 1;
  s.threhold = 200;
  CBlankPageDetector detector;
  EXPECT_FALSE(RunBlankPageStep(detector, ReaderViewOf(grey, nullptr, "a.tif"), s));
  EXPECT_TRUE(RunBlankPageStep(detector, ReaderViewOf(grey, &colour, "a.tif"), s));
  // Grey 127 is content on a colour page: (128, 128, 128) has grey 127.
  for (int i = 0; i < 200; ++i) {
    uint8_t* c = colour.Row(i / 100) + 3 * (i % 100);
    c[0] = c[1] = c[2] = 128;
  }
  EXPECT_FALSE(RunBlankPageStep(detector, ReaderViewOf(grey, &colour, "a.tif"), s));
  EXPECT_EQ(detector.ContentPixels(), 200);
}

TEST(BlankPageStep, RemovesOnlyPagesThatBothWaysFindBlank) {
  // A photo is blank by text but carries ink over 36 % of the page; a few
  // characters are not blank by text though their ink is below 1 %. Whatever
  // the way chosen in the settings, the step removes neither; the page report
  // still asks each way alone.
  ImageBuffer photo = WhitePage(1000, 1000);
  FillRect(photo, 200, 200, 600, 600, 0);
  ImageBuffer letters = WhitePage(1000, 1000);
  for (int i = 0; i < 5; ++i) Ring(letters, 100 + 60 * i, 100, 41, 41, 3);
  const ImageBuffer white = WhitePage(1000, 1000);
  struct Case {
    const char* label;
    const ImageBuffer& page;
    bool blankByThreshold, blankByText, blank;
  } cases[] = {{"photo", photo, false, true, false},
               {"letters", letters, true, false, false},
               {"white", white, true, true, true}};
  for (const Case& c : cases) {
    for (int type : {1, 2}) {
      ProcessSettings::Rmblankpage s;
      s.type = type;
      CBlankPageDetector detector;
      const PageView page = ReaderViewOf(c.page, nullptr, "a.tif");
      EXPECT_EQ(RunBlankPageStep(detector, page, s), c.blank) << c.label << " type " << type;
      EXPECT_EQ(RunBlankPageStep(detector, page, s, false), type == 2 ? c.blankByText : c.blankByThreshold)
          << c.label << " type " << type;
    }
  }
}

TEST(BlankPageStep, InspectionCheckRunsBothWays) {
  ImageBuffer mask = WhitePage(1000, 1000);
  FillRect(mask, 200, 200, 600, 600, 0);  // a photo: blank by text, not by threshold
  CBlankPageDetector detector;
  EXPECT_FALSE(RunBlankPageCheck(detector, mask.Data(), nullptr, 1000, 1000, 300, 1.0f, 0.1f, 2));
  EXPECT_EQ(detector.ContentPixels(), 360000);
  EXPECT_EQ(detector.TextArea(), -1) << "a page with ink above the limit needs no components";
  // A limit above the photo's share: blank both ways.
  EXPECT_TRUE(RunBlankPageCheck(detector, mask.Data(), nullptr, 1000, 1000, 300, 50.0f, 0.1f, 2));
  EXPECT_EQ(detector.TextArea(), 0);
}

}  // namespace
}  // namespace velodoc
