#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imaging/PixelOps.h"

using namespace velodoc;

namespace {

ImageBuffer GrayOf(int w, int h, std::initializer_list<uint8_t> values) {
  ImageBuffer img(w, h, 8, 0);
  auto it = values.begin();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Row(y)[x] = *it++;
  return img;
}

bool AllPixels(const ImageBuffer& img, uint8_t v) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (img.Row(y)[x] != v) return false;
  return true;
}

}  // namespace

TEST(PixelOps, GreyPlaneUsesTheTruncatedDoubleRule) {
  struct Case {
    uint8_t v, grey;
  } cases[] = {{255, 255}, {250, 250}, {128, 127}, {254, 253}, {0, 0}};
  for (const Case& c : cases) {
    ImageBuffer bgr(1, 1, 24, c.v), gray(1, 1, 8, 9);
    GreyPlaneFromBgr(bgr.Data(), gray.Data(), 1, 1);
    EXPECT_EQ(gray.Row(0)[0], c.grey) << int(c.v);
  }
  EXPECT_EQ(RgbRowStride(5), 16);
  EXPECT_EQ(GrayRowStride(5), 8);
}

// Every one of the 2^24 colours, on rows of every length up to 20 (the rows'
// ends and padding) and on a 4096-pixel row: the plane equals GreyOf pixel by
// pixel, however the plane is computed.
TEST(PixelOps, GreyPlaneEqualsTheRuleForEveryColour) {
  const int width = 4096, height = 4096;
  ImageBuffer bgr(width, height, 24, 0), gray(width, height, 8, 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bgr.Row(y);
    for (int x = 0; x < width; ++x) {
      const uint32_t c = static_cast<uint32_t>(y) * width + x;
      row[3 * x] = static_cast<uint8_t>(c), row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
    }
  }
  GreyPlaneFromBgr(bgr.Data(), gray.Data(), width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = bgr.Row(y);
    const uint8_t* d = gray.Row(y);
    for (int x = 0; x < width; ++x)
      ASSERT_EQ(d[x], GreyOf(s[3 * x], s[3 * x + 1], s[3 * x + 2])) << x << "," << y;
  }
  for (int w = 1; w <= 20; ++w) {
    ImageBuffer small(w, 3, 24, 0), out(w, 3, 8, 0);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3 * w; ++x) small.Row(y)[x] = static_cast<uint8_t>(37 * x + 101 * y + w);
    GreyPlaneFromBgr(small.Data(), out.Data(), w, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = small.Row(y) + 3 * x;
        ASSERT_EQ(out.Row(y)[x], GreyOf(p[0], p[1], p[2])) << w << ":" << x << "," << y;
      }
      for (int x = w; x < GrayRowStride(w); ++x) ASSERT_EQ(out.Row(y)[x], 0) << "padding of " << w;
    }
  }
}

TEST(PixelOps, ExtractChannel) {
  ImageBuffer bgr(3, 2, 24, 0), gray(3, 2, 8, 7);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int k = 0; k < 3; ++k) bgr.Row(y)[3 * x + k] = static_cast<uint8_t>(10 * k + x + 100 * y);
  for (int channel = 0; channel < 3; ++channel) {
    ExtractChannel(bgr.Data(), gray.Data(), 3, 2, channel);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(gray.Row(y)[x], 10 * channel + x + 100 * y);
  }
  const ImageBuffer before = gray;
  ExtractChannel(nullptr, gray.Data(), 3, 2, 0);
  ExtractChannel(bgr.Data(), gray.Data(), 3, 2, 3);
  EXPECT_EQ(gray.pixels, before.pixels);
}

TEST(PixelOps, OtsuSpecialCases) {
  // Only 0 and 255: 128, and the binarisations and masks copy the page.
  const ImageBuffer bw = GrayOf(3, 2, {0, 255, 255, 0, 0, 255});
  EXPECT_EQ(OtsuThresholdGray(bw.Data(), 3, 2), 128);
  ImageBuffer out, mask, clamped;
  OtsuBinarizeGray(bw.Data(), 3, 2, out);
  MakeOtsuMask(bw.Data(), 3, 2, mask);
  MakeOtsuMaskClamped(bw.Data(), 3, 2, clamped);
  EXPECT_EQ(out.pixels, bw.pixels);
  EXPECT_EQ(mask.pixels, bw.pixels);
  EXPECT_EQ(clamped.pixels, bw.pixels);

  // 24-bit black and white: the threshold function says 128, but the
  // binarisation finds 0 (every candidate up to 254 ties) and gives all 255.
  ImageBuffer rgb(4, 1, 24, 0);
  for (int k = 0; k < 6; ++k) rgb.Row(0)[k] = 255;
  EXPECT_EQ(OtsuThreshold(rgb.Data(), 4, 1), 128);
  OtsuBinarizeRgb(rgb.Data(), 4, 1, out);
  EXPECT_EQ(out.width, 4);
  EXPECT_TRUE(AllPixels(out, 255));

  // Two levels 30 and 200: threshold 30; clamped to 60.
  const ImageBuffer two = GrayOf(2, 2, {30, 200, 200, 30});
  EXPECT_EQ(OtsuThresholdGray(two.Data(), 2, 2), 30);
  MakeOtsuMask(two.Data(), 2, 2, mask);
  EXPECT_TRUE(AllPixels(mask, 255));
  MakeOtsuMaskClamped(two.Data(), 2, 2, clamped);
  EXPECT_EQ(clamped.pixels, GrayOf(2, 2, {0, 255, 255, 0}).pixels);

  // Levels 200, 210 and 250: threshold 210; clamped to 200, which takes 200
  // to the light side.
  const ImageBuffer high = GrayOf(4, 1, {200, 210, 250, 250});
  EXPECT_EQ(OtsuThresholdGray(high.Data(), 4, 1), 210);
  MakeOtsuMaskClamped(high.Data(), 4, 1, clamped);
  EXPECT_TRUE(AllPixels(clamped, 255));

  // Uniform 100: no candidate has two classes: 0, all 255; clamped 60: all 255.
  const ImageBuffer flat(5, 3, 8, 100);
  EXPECT_EQ(OtsuThresholdGray(flat.Data(), 5, 3), 0);
  MakeOtsuMask(flat.Data(), 5, 3, mask);
  EXPECT_TRUE(AllPixels(mask, 255));
  MakeOtsuMaskClamped(flat.Data(), 5, 3, clamped);
  EXPECT_TRUE(AllPixels(clamped, 255));

  // A clear bimodal page lands between its modes; a null page gives 128 and
  // leaves the output alone.
  const ImageBuffer modes = GrayOf(4, 2, {20, 25, 22, 200, 210, 205, 190, 21});
  const uint8_t t = OtsuThresholdGray(modes.Data(), 4, 2);
  EXPECT_GE(t, 25);
  EXPECT_LT(t, 190);
  EXPECT_EQ(OtsuThresholdGray(nullptr, 4, 2), 128);
  EXPECT_EQ(OtsuThreshold(nullptr, 4, 2), 128);
  OtsuBinarizeGray(nullptr, 4, 2, out);
  EXPECT_EQ(out.width, 4);
  // The value at the threshold is light.
  OtsuBinarizeGray(modes.Data(), 4, 2, out);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(out.Row(0)[x], modes.Row(0)[x] >= t ? 255 : 0);
}

// Only 0 and 255 within the rows makes a page two-level; one other value
// anywhere in a row (in a block of sixteen or in a row's last columns) does
// not, and the padding after a row is not looked at.
TEST(PixelOps, GreyIsTwoLevel) {
  struct Case {
    int x, y;
    uint8_t value;
    bool twoLevel;
  };
  const Case cases[] = {
      {0, 0, 255, true}, {5, 3, 128, false}, {20, 9, 1, false}, {36, 0, 254, false}, {37, 11, 7, true}};
  for (const Case& c : cases) {
    ImageBuffer page(37, 12, 8, 0);  // rows of 37 bytes and 3 of padding
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; x += 3) page.Row(y)[x] = 255;
    page.Row(c.y)[c.x] = c.value;
    EXPECT_EQ(GreyIsTwoLevel(page.Data(), page.width, page.height), c.twoLevel) << c.x << ", " << c.y;
  }
  EXPECT_FALSE(GreyIsTwoLevel(nullptr, 4, 4));
}

TEST(PixelOps, FixedThresholdsAndMasks) {
  const ImageBuffer g = GrayOf(4, 1, {0, 127, 128, 255});
  ImageBuffer mask(1, 1, 8, 9);
  MakeBinaryMask(g.Data(), 4, 1, 1, mask);  // not an 8-bit page: nothing
  EXPECT_EQ(mask.width, 1);
  MakeBinaryMask(g.Data(), 4, 1, 8, mask);
  EXPECT_EQ(mask.pixels, GrayOf(4, 1, {0, 0, 255, 255}).pixels);

  ImageBuffer rgb(3, 1, 24, 0);
  const uint8_t px[3][3] = {{128, 128, 128}, {129, 129, 129}, {0, 255, 0}};  // greys 127, 129, 149
  for (int x = 0; x < 3; ++x)
    for (int k = 0; k < 3; ++k) rgb.Row(0)[3 * x + k] = px[x][k];
  MakeBinaryMaskRgb(rgb.Data(), 3, 1, mask);
  EXPECT_EQ(mask.pixels, GrayOf(3, 1, {0, 255, 255}).pixels);
  ImageBuffer out(7, 7, 8, 1);
  BinarizeRgbFixed(rgb.Data(), 3, 1, out, 149);
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.pixels, GrayOf(3, 1, {0, 0, 255}).pixels);
  // The input may be the buffer that is replaced.
  ImageBuffer self = GrayOf(2, 1, {10, 200});
  MakeBinaryMask(self.Data(), 2, 1, 8, self);
  EXPECT_EQ(self.pixels, GrayOf(2, 1, {0, 255}).pixels);
}

TEST(PixelOps, BinarizeByMeanThresholdsEachChannel) {
  // 98 pixels of grey 180, one (B 180, G 179, R 255) of grey 201 and one of
  // grey 183: the mean is 180.
  for (int offset : {0, 10}) {
    ImageBuffer img(10, 10, 24, 180);
    img.Row(0)[0] = 180;
    img.Row(0)[1] = 179;
    img.Row(0)[2] = 255;
    img.Row(0)[3] = 170;  // the second pixel (170, 185, 185): grey 183
    img.Row(0)[4] = 185;
    img.Row(0)[5] = 185;
    BinarizeByMean(img.Data(), 10, 10, offset);
    EXPECT_EQ(img.Row(0)[0], 255);
    EXPECT_EQ(img.Row(0)[1], offset == 0 ? 0 : 255);  // 179
    EXPECT_EQ(img.Row(0)[2], 255);
    EXPECT_EQ(img.Row(0)[3], offset == 0 ? 0 : 255);  // 170 + 10 reaches 180
    EXPECT_EQ(img.Row(5)[9], 255);
  }
}

TEST(PixelOps, ClipLevelsAndTables) {
  // 0.1 % of 1,000,000 pixels: both cuts are 1000.
  Histogram h{};
  h[5] = 1000;
  h[6] = 1;
  h[250] = 1000;
  h[249] = 1;
  h[128] = 1000000 - 2002;
  const LevelRange r = ClipLevels(h, 0.1f, 0.1f);
  EXPECT_EQ(r.low, 6);
  EXPECT_EQ(r.high, 249);

  // A uniform page: low = high = its level, which maps to 0.
  Histogram u{};
  u[255] = 100;
  const LevelRange ur = ClipLevels(u, 0.1f, 0.1f);
  EXPECT_EQ(ur.low, 255);
  EXPECT_EQ(ur.high, 255);
  EXPECT_EQ(LevelsTable(ur)[255], 0);

  // Cuts that swallow everything: none is exceeded, 0 and 255 stand.
  const LevelRange none = ClipLevels(u, 100.0f, 100.0f);
  EXPECT_EQ(none.low, 0);
  EXPECT_EQ(none.high, 255);

  const LevelTable t = LevelsTable({10, 20});
  EXPECT_EQ(t[10], 0);
  EXPECT_EQ(t[11], 25);
  EXPECT_EQ(t[15], 127);
  EXPECT_EQ(t[19], 229);
  EXPECT_EQ(t[20], 255);
  // high <= low: two values.
  const LevelTable two = LevelsTable({200, 100});
  for (int k = 0; k < 256; ++k) EXPECT_EQ(two[k], k <= 200 ? 0 : 255);
}

TEST(PixelOps, AutoLevelsFamily) {
  ImageBuffer white(3, 3, 8, 255);
  AutoLevels(white.Data(), 3, 3, 0.1f, 0.1f);
  EXPECT_TRUE(AllPixels(white, 0));

  ImageBuffer gray = GrayOf(4, 1, {50, 100, 150, 200});
  AutoLevels(gray.Data(), 4, 1, 0.0f, 0.0f);
  EXPECT_EQ(gray.pixels, GrayOf(4, 1, {0, 85, 170, 255}).pixels);

  // B spans 50..150, G 100..200, R 0..250.
  auto page = [] {
    ImageBuffer img(2, 1, 24, 0);
    const uint8_t v[6] = {50, 100, 0, 150, 200, 250};
    for (int k = 0; k < 6; ++k) img.Row(0)[k] = v[k];
    return img;
  };
  ImageBuffer one = page(), per = page(), skipped = page();
  AutoLevelsRgb(skipped.Data(), 2, 1, 8, 0.0f, 0.0f);
  EXPECT_EQ(skipped.pixels, page().pixels);
  AutoLevelsPerChannel(skipped.Data(), 2, 1, 8, 0.0f, 0.0f);
  EXPECT_EQ(skipped.pixels, page().pixels);
  // One table 0..250: B 50 -> 51, G 100 -> 102, B 150 -> 153, G 200 -> 204.
  AutoLevelsRgb(one.Data(), 2, 1, 24, 0.0f, 0.0f);
  const uint8_t expectOne[6] = {51, 102, 0, 153, 204, 255};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(one.Row(0)[k], expectOne[k]) << k;
  AutoLevelsPerChannel(per.Data(), 2, 1, 24, 0.0f, 0.0f);
  const uint8_t expectPer[6] = {0, 0, 0, 255, 255, 255};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(per.Row(0)[k], expectPer[k]) << k;
}

TEST(PixelOps, GammaTableRefusesNonPositiveGamma) {
  LevelTable t{};
  ASSERT_TRUE(GammaTable(1.5f, t));
  const int levels[] = {0, 64, 128, 200, 254, 255};
  const int values[] = {0, 32, 90, 177, 253, 255};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t[levels[i]], values[i]) << levels[i];
  ASSERT_TRUE(GammaTable(1.0f, t));
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i);
  ASSERT_TRUE(GammaTable(0.4f, t));
  for (int i = 1; i < 256; ++i) EXPECT_GE(t[i], t[i - 1]);
  const LevelTable kept = t;
  for (float g : {0.0f, -0.5f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(GammaTable(g, t)) << g;
    EXPECT_EQ(t, kept);
  }
  // A huge gamma keeps every entry in range.
  ASSERT_TRUE(GammaTable(std::numeric_limits<float>::infinity(), t));
  EXPECT_EQ(t[254], 0);
  EXPECT_EQ(t[255], 255);
}

TEST(PixelOps, IsMostlyWhite) {
  for (int whites : {4, 5}) {
    ImageBuffer img(3, 3, 24, 0);
    for (int i = 0; i < whites; ++i) {
      uint8_t* p = img.Row(i / 3) + 3 * (i % 3);
      p[0] = p[1] = p[2] = 250;
    }
    EXPECT_EQ(IsMostlyWhite(img.Data(), 3, 3), whites == 5);
  }
  ImageBuffer almost(2, 1, 24, 255);
  almost.Row(0)[1] = 249;  // one channel below 250
  EXPECT_FALSE(IsMostlyWhite(almost.Data(), 2, 1));
  EXPECT_FALSE(IsMostlyWhite(nullptr, 3, 3));
  EXPECT_FALSE(IsMostlyWhite(almost.Data(), 0, 1));
}

// Widths around the eight- and sixteen-pixel groups: every pixel's bit, the
// threshold at 128 on both sides, the padding bits 0, and the grey of 1-bit
// rows with either palette order.
TEST(PixelOps, BilevelRowsPackAndUnpackPixelByPixel) {
  const uint8_t values[] = {0, 127, 128, 129, 200, 255, 128, 3, 130};
  for (const int width : {1, 7, 8, 9, 15, 16, 17, 31, 33, 40}) {
    const int height = 3;
    ImageBuffer grey(width, height, 8, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) grey.Row(y)[x] = values[(x * 5 + y * 3) % std::size(values)];
    const std::vector<uint8_t> bits = PackBilevel(grey.Data(), width, height);
    const int stride = BilevelRowStride(width);
    ASSERT_EQ(bits.size(), static_cast<size_t>(stride) * height) << width;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < stride * 8; ++x) {
        const bool bit = (bits[y * stride + x / 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(bit, x < width && grey.Row(y)[x] <= 128) << width << " " << x << " " << y;
      }
    }
    ImageBuffer back;
    GreyFromBilevel(bits.data(), stride, width, height, 255, 0, back);
    ImageBuffer inverted;
    GreyFromBilevel(bits.data(), stride, width, height, 10, 250, inverted);
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool dark = grey.Row(y)[x] <= 128;
        EXPECT_EQ(back.Row(y)[x], dark ? 0 : 255) << width << " " << x;
        EXPECT_EQ(inverted.Row(y)[x], dark ? 250 : 10) << width << " " << x;
      }
    }
  }
  ImageBuffer untouched(2, 2, 8, 7);
  GreyFromBilevel(nullptr, 4, 2, 2, 0, 255, untouched);
  EXPECT_TRUE(AllPixels(untouched, 7));
  EXPECT_TRUE(PackBilevel(nullptr, 2, 2).empty());
}
