// Photo and illustration detection, and the brightness/contrast table.
#include <gtest/gtest.h>

#include "analysis/PhotoDetector.h"
#include "tests/analysis/AnalysisFixtures.h"

namespace velodoc {
namespace {

using test::FillRect;
using test::WhitePage;

TEST(BrightnessContrastTable, Rule) {
  struct Case {
    int mean, brightness, contrast, v, out;
  } cases[] = {
      {100, 0, 255, 99, 0},     {100, 0, 255, 100, 255},  // contrast 255: a threshold at the mean
      {100, -20, 255, 110, 0},  {100, 0, 300, 100, 255},   {100, 50, 0, 90, 90},
      {100, 0, 0, 0, 0},  // contrast 0: unchanged, brightness ignored
      {100, 0, 128, 90, 81},    {100, 0, 128, 150, 200},   {100, 0, 128, 200, 255},
      {100, 20, 128, 90, 120},  {100, 10, -100, 200, 172},  // u = 200 + trunc(-38.7) = 162, then + 10
      {100, 0, -300, 200, 101},                             // factor -1: 200 + trunc(-99.5)
      {100, -200, -50, 50, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BrightnessContrastTable(c.mean, c.brightness, c.contrast)[c.v], c.out)
        << c.mean << " " << c.brightness << " " << c.contrast << " " << c.v;
  }
}

TEST(AdjustBrightnessContrast, UsesTheBuffersOwnMeanAndSkipsThePadding) {
  ImageBuffer page(3, 2, 8, 0);  // stride 4
  const uint8_t values[] = {50, 100, 150, 200, 250, 0};
  for (int i = 0; i < 6; ++i) page.Row(i / 3)[i % 3] = values[i];
  page.Row(0)[3] = 7;                                   // padding
  AdjustBrightnessContrast(page.Data(), 3, 2, 0, 255);  // mean 125
  EXPECT_EQ(page.Row(0)[0], 0);
  EXPECT_EQ(page.Row(0)[2], 255);
  EXPECT_EQ(page.Row(1)[2], 0);
  EXPECT_EQ(page.Row(0)[3], 7);
  EXPECT_EQ(MeanPlaneValue(page.Data(), 3, 2, 8), (0 + 0 + 255 + 255 + 255 + 0) / 6);
}

// The request the removers make over a page at 300 DPI (24-bit with colour).
PhotoDetectorRequest RequestFor(ImageBuffer& grey, ImageBuffer* colour = nullptr) {
  return PhotoRequestOver(BufferViewOf(grey, colour, 300));
}

TEST(PhotoDetector, SizeLimitIsStrict) {
  // 25 mm at 300 DPI is 295 px: a 295 px region is not large enough, 296 px is.
  for (int side : {295, 296}) {
    ImageBuffer grey = WhitePage(400, 400);
    FillRect(grey, 50, 50, side, side / 2, 0);
    const ImageBuffer before = grey;
    CPhotoDetector detector;
    detector.Detect(RequestFor(grey));
    EXPECT_EQ(detector.PictureCount(), side == 296 ? 1u : 0u) << side;
    EXPECT_EQ(grey.pixels, before.pixels);
    ASSERT_EQ(detector.Regions().size(), 1u);
    EXPECT_EQ(detector.Regions()[0].kind, side == 296 ? kPhotoRegionPicture : kPhotoRegionLabelled);
  }
}

TEST(PhotoDetector, IdPhotoSizes) {
  // A 3.5 x 4.5 cm photograph at 300 DPI passes, a 10 x 15 cm one does not.
  EXPECT_TRUE(CPhotoDetector::IsIdPhotoSize(412, 530, 300));
  EXPECT_FALSE(CPhotoDetector::IsIdPhotoSize(1180, 1771, 300));
  EXPECT_FALSE(CPhotoDetector::IsIdPhotoSize(412, 0, 300));
  for (int kind : {1, 2}) {
    ImageBuffer grey = WhitePage(1400, 2500);
    FillRect(grey, 20, 20, 413, 531, 0);      // 3.5 x 4.5 cm
    FillRect(grey, 100, 600, 1181, 1772, 0);  // 10 x 15 cm
    CPhotoDetector detector;
    PhotoDetectorRequest r = RequestFor(grey);
    r.pictureKind = kind;
    detector.Detect(r);
    EXPECT_EQ(detector.PictureCount(), kind == 1 ? 1u : 2u) << kind;
  }
}

TEST(PhotoDetector, AspectAndNonWhite) {
  // A long dark bar (aspect above 5) is no picture, except in non-white mode.
  for (bool nonWhite : {false, true}) {
    ImageBuffer grey = WhitePage(800, 200);
    FillRect(grey, 50, 50, 600, 60, 0);
    CPhotoDetector detector;
    PhotoDetectorRequest r = RequestFor(grey);
    r.nonWhite = nonWhite;
    detector.Detect(r);
    EXPECT_EQ(detector.PictureCount(), nonWhite ? 1u : 0u) << nonWhite;
  }
  // A region one row high is never a picture.
  ImageBuffer line = WhitePage(800, 50);
  FillRect(line, 10, 10, 700, 1, 0);
  CPhotoDetector detector;
  PhotoDetectorRequest r = RequestFor(line);
  r.nonWhite = 1;
  detector.Detect(r);
  EXPECT_EQ(detector.PictureCount(), 0u);
}

TEST(PhotoDetector, BoxAndFillTests) {
  // A large ring: filled too little (the points are under half the box).
  ImageBuffer grey = WhitePage(500, 500);
  FillRect(grey, 50, 50, 400, 20, 0);
  FillRect(grey, 50, 430, 400, 20, 0);
  FillRect(grey, 50, 50, 20, 400, 0);
  FillRect(grey, 430, 50, 20, 400, 0);
  CPhotoDetector detector;
  detector.Detect(RequestFor(grey));
  EXPECT_EQ(detector.PictureCount(), 0u);
  ASSERT_EQ(detector.Regions().size(), 1u);
  EXPECT_EQ(detector.Regions()[0].kind, kPhotoRegionRejected);
}

TEST(PhotoDetector, RectanglesAreHalfOpenAndPicturesAdjusted) {
  ImageBuffer grey = WhitePage(400, 400);
  ImageBuffer colour = WhitePage(400, 400, 24);
  FillRect(grey, 50, 60, 300, 300, 0);
  FillRect(colour, 50, 60, 300, 300, 0);
  {
    ImageBuffer g = grey, c = colour;
    CPhotoDetector detector;
    PhotoDetectorRequest r = RequestFor(g, &c);
    r.pictureContrast = -255;  // every pixel inside becomes the mean, plus the brightness
    r.pictureBrightness = 10;
    detector.Detect(r);
    ASSERT_EQ(detector.PictureCount(), 1u);
    const PageRect rect = detector.Picture(0);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.top, 60);
    EXPECT_EQ(rect.right, 349);
    EXPECT_EQ(rect.bottom, 359);
    EXPECT_TRUE(detector.InAnyPicture(348, 358));
    EXPECT_FALSE(detector.InAnyPicture(349, 100));  // the region's last column is outside
    EXPECT_FALSE(detector.InAnyPicture(100, 359));  // and its last row
    const int mean = MeanPlaneValue(colour.Data(), 400, 400, 24);
    EXPECT_EQ(c.Row(100)[3 * 100], mean + 10);
    EXPECT_EQ(c.Row(100)[3 * 349], 0);
    EXPECT_EQ(c.Row(359)[3 * 100], 0);
    EXPECT_EQ(g.pixels, grey.pixels);  // a 24-bit page keeps its grey plane
  }
  {
    ImageBuffer g = grey;
    CPhotoDetector detector;
    PhotoDetectorRequest r = RequestFor(g);
    r.pictureContrast = -255;
    detector.Detect(r);
    EXPECT_EQ(g.Row(100)[100], MeanPlaneValue(grey.Data(), 400, 400, 8));
    EXPECT_EQ(g.Row(100)[349], 0);
  }
  {
    // Contrast 0 with a brightness changes nothing.
    ImageBuffer g = grey, c = colour;
    CPhotoDetector detector;
    PhotoDetectorRequest r = RequestFor(g, &c);
    r.pictureBrightness = 40;
    detector.Detect(r);
    EXPECT_EQ(detector.PictureCount(), 1u);
    EXPECT_EQ(c.pixels, colour.pixels);
  }
}

TEST(PhotoDetector, OpeningRemovesThinStrokes) {
  // Text-like strokes 3 px wide vanish with two passes; the photo stays.
  ImageBuffer grey = WhitePage(600, 600);
  FillRect(grey, 300, 300, 280, 280, 0);
  for (int i = 0; i < 10; ++i) FillRect(grey, 20 + i * 25, 20, 3, 260, 0);  // a 260 x 260 block of strokes
  FillRect(grey, 20, 20, 250, 3, 0);
  for (int passes : {0, 2}) {
    ImageBuffer g = grey;
    CPhotoDetector detector;
    PhotoDetectorRequest r = RequestFor(g);
    r.openingPasses = passes;
    r.minSidePx = 200;
    detector.Detect(r);
    EXPECT_EQ(detector.Regions().size(), passes == 0 ? 2u : 1u) << passes;
  }
}

TEST(PhotoDetector, EmptyPageAndRefusedRequests) {
  ImageBuffer grey = WhitePage(400, 400);
  FillRect(grey, 0, 0, 300, 300, 0);
  CPhotoDetector detector;
  detector.Detect(RequestFor(grey));
  ASSERT_EQ(detector.PictureCount(), 1u);
  PhotoDetectorRequest r = RequestFor(grey);
  r.page.gray = nullptr;
  detector.Detect(r);
  EXPECT_EQ(detector.PictureCount(), 1u);
  r = RequestFor(grey);
  r.page.width = 0;
  detector.Detect(r);
  EXPECT_EQ(detector.PictureCount(), 1u);
  ImageBuffer white = WhitePage(300, 300);
  detector.Detect(RequestFor(white));
  EXPECT_EQ(detector.PictureCount(), 0u);
  EXPECT_TRUE(detector.Regions().empty());
}

}  // namespace
}  // namespace velodoc
