#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/Kernels.h"
#include "core/Notice.h"
#include "imaging/Rotation.h"
#include "tests/imaging/Reference.h"

using namespace velodoc;

namespace {

RotationPage PageOf(const ImageBuffer& gray, const ImageBuffer* color) {
  RotationPage p;
  p.gray = gray.Data();
  p.color = color ? color->Data() : nullptr;
  p.width = gray.width;
  p.height = gray.height;
  p.bitCount = 8;
  p.srcBitCount = color ? 24 : 8;
  return p;
}

// The kernel forms a turn may run in: the widest the processor has, AVX2,
// scalar. A form the processor lacks runs the next narrower one.
enum class KernelForm { kWidest, kAvx2, kScalar };
constexpr KernelForm kKernelForms[] = {KernelForm::kWidest, KernelForm::kAvx2, KernelForm::kScalar};

struct KernelFormGuard {
  explicit KernelFormGuard(KernelForm form) {
    if (form == KernelForm::kAvx2) avx2.emplace();
    if (form == KernelForm::kScalar) scalar.emplace();
  }
  std::optional<ScopedAvx2Kernels> avx2;
  std::optional<ScopedScalarKernels> scalar;
};

// Equal pixel for pixel, except that a flat bilinear cell may come out one
// level apart (there the sum sits within an ulp of the level).
void ExpectSameTurn(const ImageBuffer& fast, const reference::Turned& ref, const std::string& what) {
  ASSERT_EQ(fast.width, ref.image.width) << what;
  ASSERT_EQ(fast.height, ref.image.height) << what;
  ASSERT_EQ(fast.bitCount, ref.image.bitCount) << what;
  const int ch = fast.bitCount == 24 ? 3 : 1;
  int exactMismatch = 0, flatMismatch = 0, flatValues = 0;
  for (int y = 0; y < fast.height; ++y)
    for (int x = 0; x < fast.width; ++x)
      for (int k = 0; k < ch; ++k) {
        const bool flat = ref.flat[static_cast<size_t>(y) * fast.width + x];
        flatValues += flat;
        const int a = fast.Row(y)[x * ch + k], b = ref.image.Row(y)[x * ch + k];
        if (a == b) continue;
        if (flat && std::abs(a - b) == 1)
          ++flatMismatch;
        else if (++exactMismatch <= 5)
          ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") channel " << k << ": " << a << " vs "
                        << b;
      }
  EXPECT_EQ(exactMismatch, 0) << what;
  // Either side truncates a flat cell to v - 1 for a few per cent of the
  // source points (more on small pages), rarely the same ones; a tiny page
  // has too few to count on.
  EXPECT_LE(flatMismatch, flatValues / 4 + 3) << what;
}

}  // namespace

TEST(Rotation, TurnedSizes) {
  struct Case {
    int w, h;
    double degrees;
    int nw, nh;
  } cases[] = {
      {2000, 3000, 0.0, 2001, 3001},  {2000, 3000, 1.0, 2053, 3035},   {2000, 3000, -1.0, 2053, 3035},
      {2000, 3000, 90.0, 3001, 2001}, {2000, 3000, -90.0, 3001, 2001}, {3000, 700, 30.0, 2949, 2107},
  };
  for (const Case& c : cases) {
    const TurnedSize s = TurnedPageSize(c.w, c.h, RotationRadians(c.degrees));
    EXPECT_EQ(s.width, c.nw) << c.w << "x" << c.h << " at " << c.degrees;
    EXPECT_EQ(s.height, c.nh) << c.w << "x" << c.h << " at " << c.degrees;
  }
}

TEST(Rotation, PolarFormQuadrantsAndConstants) {
  // Bearings use the single-precision pi/2 and 3pi/2.
  EXPECT_EQ(OffsetBearing(1.0, 0.0), kHalfPiF);
  EXPECT_EQ(OffsetBearing(-1.0, 0.0), kThreeHalfPiF);
  EXPECT_EQ(OffsetBearing(0.0, 1.0), kHalfPiF - std::asin(1.0));
  EXPECT_EQ(OffsetBearing(0.0, -1.0), kHalfPiF + std::asin(1.0));
  EXPECT_EQ(OffsetBearing(-1.0, 1.0), kThreeHalfPiF + std::asin(1.0 / std::sqrt(2.0)));
  // Turning (0, 1) clockwise by 90 degrees gives about (1, 0).
  double x, y;
  TurnOffset(0.0, 1.0, RotationRadians(90.0), &x, &y);
  EXPECT_NEAR(x, 1.0, 1e-6);
  EXPECT_NEAR(y, 0.0, 1e-6);
  // The constants' errors show: the turn by 0 is not exactly the identity.
  TurnOffset(1000.0, 0.0, 0.0, &x, &y);
  EXPECT_NE(y, 0.0);
  EXPECT_NEAR(y, 0.0, 1e-3);
}

// The runs' linear maps give the polar form's source point up to rounding,
// and cover every destination pixel but the exact centre once.
TEST(Rotation, RowRunsReproduceThePolarForm) {
  for (double degrees : {3.0, -3.0, 0.0, 30.0, -44.0, 90.0, -90.0, 135.0, 180.0, -270.0}) {
    for (auto [w, h] : {std::pair{2661, 3634}, std::pair{64, 48}, std::pair{31, 17}}) {
      const double delta = -RotationRadians(degrees);
      const TurnMapper mapper(delta, w, h);
      std::vector<TurnRun> runs;
      double worst = 0.0;
      int64_t covered = 0;
      const int rowStep = h > 1000 ? 37 : 1;
      for (int y = 0; y < h; y += rowStep) {
        mapper.RowRuns(y, runs);
        int expect = 0;
        for (const TurnRun& run : runs) {
          const double dy = y - mapper.CentreY();
          if (run.begin != expect) {
            // Only the exact centre is left out.
            EXPECT_EQ(run.begin, expect + 1);
            EXPECT_EQ(dy, 0.0);
            EXPECT_EQ(expect - mapper.CentreX(), 0.0);
          }
          expect = run.end;
          for (int x = run.begin; x < run.end; ++x) {
            const double dx = x - mapper.CentreX();
            double px, py;
            TurnOffset(dx, dy, delta, &px, &py);
            const double fx = dx * run.cosTurn + dy * run.sinTurn;
            const double fy = dy * run.cosTurn - dx * run.sinTurn;
            worst = std::max({worst, std::fabs(fx - px), std::fabs(fy - py)});
            ++covered;
          }
        }
        EXPECT_EQ(expect, w);
      }
      EXPECT_LT(worst, 1e-9) << degrees << " degrees on " << w << "x" << h;
      EXPECT_GT(covered, 0);
    }
  }
}

// The fast rotation against the step-by-step one on small random pages: every
// angle class, both samplers, grey and colour, all fill modes.
TEST(Rotation, RotateByAngleMatchesStepByStepForm) {
  const double angles[] = {0.0, 1.0, -1.0, 3.0, -7.5, 30.0, 45.0, -45.0, 90.0, -90.0, 135.0, 180.0};
  const std::pair<int, int> sizes[] = {{37, 23}, {40, 30}, {23, 41}, {2, 2}, {5, 1}, {1, 4}};
  uint32_t seed = 1;
  for (auto [w, h] : sizes) {
    const ImageBuffer gray = reference::RandomPage(w, h, 8, seed++);
    const ImageBuffer color = reference::RandomPage(w, h, 24, seed++);
    for (double angle : angles)
      for (int fillMode : {0, 1, 2})
        for (int interpolation : {0, 1})
          for (bool retain : {false, true}) {
            const RotationPage page = PageOf(gray, &color);
            const int samplerFill = fillMode == 0 ? 0 : 1;
            ImageBuffer fast;
            ASSERT_TRUE(RotateByAngle(page, angle, fillMode, interpolation, samplerFill, retain, fast));
            const reference::Turned ref =
                reference::RotateByAngle(page, angle, fillMode, interpolation, samplerFill, retain);
            const std::string what = std::to_string(w) + "x" + std::to_string(h) + " at " +
                                     std::to_string(angle) + " fill " + std::to_string(fillMode) + " inter " +
                                     std::to_string(interpolation) + (retain ? " colour" : " grey");
            ExpectSameTurn(fast, ref, what);
          }
  }
}

// A turn kept only as levels is the grey turn with every pixel made 0 at 128
// or less and 255 above it: on a two-level page (white margins, black blocks
// and strokes, a black edge, so that whole spans are white or black) and on
// random greys, by small and large angles and a quarter turn, with either
// fill and either sampler, in the vector and the scalar forms.
TEST(Rotation, TurnKeptAsLevelsIsTheThresholdOfTheGreyTurn) {
  ImageBuffer twoLevels(700, 900, 8, 255);
  for (int y = 0; y < twoLevels.height; ++y) {
    uint8_t* row = twoLevels.Row(y);
    for (int x = 0; x < twoLevels.width; ++x) {
      const bool block = x > 100 && x < 180 && y > 200 && y < 260;
      const bool stroke = y > 300 && y < 800 && y % 40 < 3 && x > 80 && x < 620 && x % 37 > 4;
      const bool edge = x < 6 || y > 880;
      if (block || stroke || edge) row[x] = 0;
    }
  }
  const ImageBuffer random = reference::RandomPage(90, 70, 8, 21);
  for (const ImageBuffer* source : {static_cast<const ImageBuffer*>(&twoLevels), &random})
    for (double angle : {1.37, -0.4, -7.5, 30.0, 90.0})
      for (int fillMode : {0, 1})
        for (int interpolation : {0, 1})
          for (KernelForm form : kKernelForms) {
            const KernelFormGuard guard(form);
            RotationPage page = PageOf(*source, nullptr);
            ImageBuffer grey, levels;
            ASSERT_TRUE(RotateByAngle(page, angle, fillMode, interpolation, fillMode, false, grey));
            page.levelsOnly = true;
            ASSERT_TRUE(RotateByAngle(page, angle, fillMode, interpolation, fillMode, false, levels));
            for (uint8_t& v : grey.pixels) v = v <= 128 ? 0 : 255;
            EXPECT_TRUE(grey.pixels == levels.pixels)
                << source->width << "x" << source->height << " at " << angle << " fill " << fillMode
                << " inter " << interpolation << " form " << static_cast<int>(form);
          }
}

TEST(Rotation, SamplerFillFlagIsSeparateFromFillMode) {
  // The canvas fill follows the fill mode, the last column and row follow the
  // samplers' flag (correct.fillcolor).
  const ImageBuffer gray = reference::RandomPage(20, 10, 8, 7);
  const RotationPage page = PageOf(gray, nullptr);
  ImageBuffer fast;
  ASSERT_TRUE(RotateByAngle(page, 0.0, 1, 0, 0, false, fast));
  const reference::Turned ref = reference::RotateByAngle(page, 0.0, 1, 0, 0, false);
  ExpectSameTurn(fast, ref, "mode 1, flag 0");
  EXPECT_EQ(fast.Row(3)[20], 0);  // last column: the samplers' fill
}

// A page longer than its turned canvas (3000 x 700 at 30 degrees gives 2949
// columns) is clipped symmetrically; nothing is read or written outside a
// buffer (run under the sanitizer build).
TEST(Rotation, LongNarrowPageIsClippedToItsCanvas) {
  {
    const ImageBuffer gray = reference::RandomPage(300, 70, 8, 11);
    const ImageBuffer color = reference::RandomPage(300, 70, 24, 12);
    for (double angle : {30.0, -30.0, 40.0})
      for (int fillMode : {0, 2})
        for (bool retain : {false, true}) {
          const RotationPage page = PageOf(gray, &color);
          ImageBuffer fast;
          ASSERT_TRUE(RotateByAngle(page, angle, fillMode, 0, 1, retain, fast));
          EXPECT_LT(fast.width, 300);
          const reference::Turned ref = reference::RotateByAngle(page, angle, fillMode, 0, 1, retain);
          ExpectSameTurn(fast, ref, "narrow at " + std::to_string(angle));
        }
  }
  ImageBuffer gray(3000, 700, 8, 90), color(3000, 700, 24, 90);
  const RotationPage page = PageOf(gray, &color);
  for (bool retain : {false, true}) {
    ImageBuffer turned;
    ASSERT_TRUE(RotateByAngle(page, 30.0, 1, 0, 1, retain, turned));
    EXPECT_EQ(turned.width, 2949);
    EXPECT_EQ(turned.height, 2107);
    EXPECT_EQ(turned.bitCount, retain ? 24 : 8);
    // The centre shows the page, a corner the white fill.
    const int ch = retain ? 3 : 1;
    EXPECT_NEAR(turned.Row(turned.height / 2)[(turned.width / 2) * ch], 90, 1);
    EXPECT_EQ(turned.Row(0)[0], 255);
  }
}

TEST(Rotation, NeitherColourNorEightBitFailsWithoutANotice) {
  std::vector<UserNotice> notices;
  SetNoticeSink([&](const UserNotice& n) { notices.push_back(n); });
  ImageBuffer gray(10, 10, 8, 0), color(10, 10, 24, 0);
  RotationPage page = PageOf(gray, &color);
  page.bitCount = 24;  // a colour page whose colour is not kept, not 8-bit
  ImageBuffer turned(5, 5, 8, 1);
  EXPECT_FALSE(RotationDepthSupported(page, false));
  EXPECT_FALSE(RotateByAngle(page, 3.0, 1, 0, 1, false, turned));
  EXPECT_TRUE(turned.Empty());
  // The colour path needs no 8-bit grey plane.
  EXPECT_TRUE(RotationDepthSupported(page, true));
  EXPECT_TRUE(RotateByAngle(page, 3.0, 1, 0, 1, true, turned));
  // Missing planes fail too.
  page.color = nullptr;
  EXPECT_FALSE(RotateByAngle(page, 3.0, 1, 0, 1, true, turned));
  page.width = 0;
  EXPECT_FALSE(RotateManually(page, 3.0, 1, turned));
  // The pixel layer tells nobody: the engine's step does.
  EXPECT_TRUE(notices.empty());
  SetNoticeSink({});
}

TEST(Rotation, AngleZeroAddsAFillColumnAndRow) {
  ImageBuffer gray(2000, 3000, 8, 100);
  ImageBuffer turned;
  ASSERT_TRUE(RotateByAngle(PageOf(gray, nullptr), 0.0, 0, 0, 0, false, turned));
  ASSERT_EQ(turned.width, 2001);
  ASSERT_EQ(turned.height, 3001);
  for (int y = 0; y < 3000; y += 97) EXPECT_EQ(turned.Row(y)[2000], 0);
  for (int x = 0; x < 2000; x += 89) EXPECT_EQ(turned.Row(3000)[x], 0);
  EXPECT_NEAR(turned.Row(1500)[1000], 100, 1);
}

TEST(Rotation, EvenCentrePixelKeepsTheInitialFill) {
  // 31 x 21 at 0 degrees turns into 32 x 22: the centre (16, 11) is skipped.
  ImageBuffer gray(31, 21, 8, 200), color(31, 21, 24, 200);
  for (int fillMode : {0, 1}) {
    ImageBuffer turned;
    ASSERT_TRUE(RotateByAngle(PageOf(gray, nullptr), 0.0, fillMode, 0, fillMode, false, turned));
    ASSERT_EQ(turned.width, 32);
    EXPECT_EQ(turned.Row(11)[16], fillMode ? 255 : 0);
    EXPECT_NEAR(turned.Row(11)[15], 200, 1);
  }
  // Mode 2 on the colour path fills it from its neighbours (grey 200 > 160).
  ImageBuffer turned;
  ASSERT_TRUE(RotateByAngle(PageOf(gray, &color), 0.0, 2, 0, 1, true, turned));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(turned.Row(11)[16 * 3 + k], 200, 1);
}

TEST(Rotation, BackgroundModeOnGreyLeavesCornersWhite) {
  ImageBuffer gray(60, 40, 8, 30);
  ImageBuffer turned;
  ASSERT_TRUE(RotateByAngle(PageOf(gray, nullptr), 10.0, 2, 0, 2, false, turned));
  EXPECT_EQ(turned.Row(0)[0], 255);
  EXPECT_EQ(turned.Row(turned.height - 1)[turned.width - 1], 255);
}

TEST(Rotation, SamplersFollowTheirRules) {
  // A 4 x 3 grey source; the last column and row give the fill value.
  ImageBuffer src(4, 3, 8, 0);
  const uint8_t rows[3][4] = {{0, 100, 7, 9}, {200, 40, 8, 10}, {1, 2, 3, 4}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) src.Row(y)[x] = rows[y][x];
  ImageBuffer dst(5, 5, 8, 77);
  struct Case {
    bool nearest;
    double sx, sy, x, y;
    int fill;
    bool ok;
    int px, py, value;
  } cases[] = {
      // (1 - fx) fy v01 + (1 - fx)(1 - fy) v00 + fx (1 - fy) v10 + fx fy v11 = 75 + 0 + 12.5 + 5
      {false, 0.25, 0.5, 1.0, 1.0, 1, true, 1, 1, 92},
      {false, 2.5, 0.5, 0.0, 0.0, 1, true, 0, 0, 8},     // next to the last column: 8.5
      {false, 3.2, 0.5, 0.0, 0.0, 1, true, 0, 0, 255},   // cell at the last column
      {false, 1.5, 2.2, 0.0, 0.0, 0, true, 0, 0, 0},     // cell at the last row
      {false, -0.1, 1.0, 0.0, 0.0, 1, false, 0, 0, 77},  // negative: nothing written
      {false, 0.0, 0.0, -0.5, 0.0, 1, false, 0, 0, 77},
      {false, 0.0, 0.0, 2.5, 2.6, 1, true, 2, 3, 0},  // trunc(x + 0.499)
      {false, 0.0, 0.0, 9.0, 7.0, 1, true, 4, 4, 0},  // kept inside the destination
      // x + 0.499 exactly the width: the last column.
      {false, 0.0, 0.0, 5.0 - static_cast<double>(0.499f), 2.0, 1, true, 4, 2, 0},
      {true, 1.9, 1.2, 1.0, 2.0, 1, true, 1, 2, 40},  // truncated, not rounded
      {true, 3.0, 0.0, 1.0, 2.0, 0, true, 1, 2, 0},   // last column
  };
  for (const Case& c : cases) {
    dst.pixels.assign(dst.pixels.size(), 77);
    double x = c.x, y = c.y;
    const bool ok = c.nearest
                        ? SampleNearest(src.Data(), 4, 3, c.sx, c.sy, dst.Data(), 5, 5, &x, &y, 8, c.fill)
                        : SampleBilinear(src.Data(), 4, 3, c.sx, c.sy, dst.Data(), 5, 5, &x, &y, 8, c.fill);
    EXPECT_EQ(ok, c.ok) << c.sx << "," << c.sy;
    if (ok) {
      EXPECT_EQ(x, c.px);
      EXPECT_EQ(y, c.py);
    }
    EXPECT_EQ(dst.Row(c.py)[c.px], c.value) << c.sx << "," << c.sy;
  }
  // A flat white cell: the double sum at fx 0.2, fy 0.3 falls just below 255.
  ImageBuffer white(3, 3, 8, 255);
  double x = 0, y = 0;
  ASSERT_TRUE(SampleBilinear(white.Data(), 3, 3, 0.2, 0.3, dst.Data(), 5, 5, &x, &y, 8, 1));
  EXPECT_EQ(dst.Row(0)[0], 254);
  // Nearest sampling of (10.9, 20.2) reads pixel (10, 20).
  ImageBuffer big(30, 30, 24, 0);
  big.Row(20)[30] = 11;
  big.Row(20)[31] = 22;
  big.Row(20)[32] = 33;
  x = 0;
  y = 0;
  ASSERT_TRUE(SampleNearest(big.Data(), 30, 30, 10.9, 20.2, dst.Data(), 1, 1, &x, &y, 24, 1));
  EXPECT_EQ(dst.Row(0)[0], 11);
  EXPECT_EQ(dst.Row(0)[1], 22);
  EXPECT_EQ(dst.Row(0)[2], 33);
  EXPECT_EQ(SamplerBitDepth(-1, 24, true), 24);
  EXPECT_EQ(SamplerBitDepth(-1, 24, false), 8);
  EXPECT_EQ(SamplerBitDepth(-1, 8, true), 8);
  EXPECT_EQ(SamplerBitDepth(8, 24, true), 8);
}

// The manual turn reads the working plane itself and never posts a notice.
TEST(Rotation, RotateManuallyMatchesStepByStepForm) {
  std::vector<UserNotice> notices;
  SetNoticeSink([&](const UserNotice& n) { notices.push_back(n); });
  const ImageBuffer gray = reference::RandomPage(33, 20, 8, 21);
  const ImageBuffer color = reference::RandomPage(33, 20, 24, 22);
  for (double angle : {0.5, -2.0, 44.0})
    for (int fillMode : {0, 1, 2})
      for (bool colour : {false, true}) {
        RotationPage page = PageOf(gray, colour ? &color : nullptr);
        page.bitCount = 24;  // no depth check here
        ImageBuffer fast;
        ASSERT_TRUE(RotateManually(page, angle, fillMode, fast));
        ASSERT_EQ(fast.bitCount, colour ? 24 : 8);

        // Step by step: the polar form into the working plane, bilinear.
        const double a = RotationRadians(angle);
        const TurnedSize size = TurnedPageSize(33, 20, a);
        const int depth = colour ? 24 : 8;
        reference::Turned ref;
        ref.image = ImageBuffer(size.width, size.height, depth, fillMode ? 255 : 0);
        ref.flat.assign(static_cast<size_t>(size.width) * size.height, 0);
        std::vector<uint8_t> mask(static_cast<size_t>(GrayRowStride(size.width)) * size.height, 1);
        const ImageBuffer& plane = colour ? color : gray;
        const double cx = static_cast<float>(size.width) * 0.5f, cy = static_cast<float>(size.height) * 0.5f;
        for (int y = 0; y < size.height; ++y)
          for (int x = 0; x < size.width; ++x) {
            const double dx = x - cx, dy = y - cy;
            if (dx == 0 && dy == 0) continue;
            double ox, oy;
            TurnOffset(dx, dy, -a, &ox, &oy);
            const double sx = static_cast<float>(33) * 0.5f + ox, sy = static_cast<float>(20) * 0.5f + oy;
            double px = x, py = y;
            const bool ok = SampleBilinear(plane.Data(), 33, 20, sx, sy, ref.image.Data(), size.width,
                                           size.height, &px, &py, depth, fillMode);
            if (ok && sx > 0 && sx < 32 && sy > 0 && sy < 19)
              mask[static_cast<size_t>(py) * GrayRowStride(size.width) + static_cast<size_t>(px)] = 0;
          }
        if (fillMode == 2 && colour)
          reference::FillDirect(ref.image.Data(), size.width, size.height, mask.data(), 25);
        ExpectSameTurn(fast, ref, "manual " + std::to_string(angle) + " fill " + std::to_string(fillMode));
      }
  EXPECT_TRUE(notices.empty());
  SetNoticeSink({});
}

// Whole quarters in the manual window keep every pixel: the turn is the exact
// quarter turn of the working plane, in the direction the sampled turn takes
// (a dark block lands where the sampled turn puts it), with nothing filled.
TEST(Rotation, RotateManuallyTurnsWholeQuartersExactly) {
  ImageBuffer gray(33, 20, 8, 255);
  for (int y = 2; y < 6; ++y)
    for (int x = 3; x < 9; ++x) gray.Row(y)[x] = 0;
  ImageBuffer color(33, 20, 24, 255);
  for (int y = 2; y < 6; ++y)
    for (int x = 3; x < 9; ++x) std::fill_n(color.Row(y) + 3 * x, 3, uint8_t{0});
  // The mean place of the dark pixels.
  auto centre = [](const ImageBuffer& b) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < b.height; ++y)
      for (int x = 0; x < b.width; ++x)
        if (b.Row(y)[x * (b.bitCount / 8)] < 128) sx += x, sy += y, n += 1;
    return std::pair{sx / n, sy / n};
  };
  for (double angle : {90.0, -90.0, 180.0, -270.0, 0.0})
    for (bool colour : {false, true}) {
      RotationPage page = PageOf(gray, colour ? &color : nullptr);
      page.srcBitCount = colour ? 24 : 8;
      ImageBuffer turned, exact;
      ASSERT_TRUE(RotateManually(page, angle, 1, turned));
      ASSERT_TRUE(TurnQuarter((colour ? color : gray).Data(), 33, 20, colour ? 24 : 8,
                              static_cast<int>(angle), exact));
      EXPECT_EQ(turned.width, exact.width) << angle;
      EXPECT_EQ(turned.height, exact.height) << angle;
      EXPECT_EQ(turned.pixels, exact.pixels) << angle << " colour " << colour;
      // The sampled turn of a hair more than the angle shows the direction.
      ImageBuffer sampled;
      ASSERT_TRUE(RotateManually(page, angle + 1e-4, 1, sampled));
      const auto [ex, ey] = centre(turned);
      const auto [sx, sy] = centre(sampled);
      EXPECT_NEAR(ex, sx, 1.5) << angle;
      EXPECT_NEAR(ey, sy, 1.5) << angle;
    }
}

// The fast sampler reads four or eight bytes at a time; on a page whose rows
// have no padding those reads must still end inside the page. The page here
// ends right at an inaccessible memory page, so a read past it would crash.
TEST(Rotation, ReadsEndInsideThePageBuffer) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  for (int depth : {8, 24}) {
    const int w = 64, h = 48;  // rows of 64 or 192 bytes: no padding
    const size_t bytes = static_cast<size_t>(RowStride(w, depth)) * h;
    const size_t span = (bytes + pageSize - 1) / pageSize * pageSize;
    void* base = mmap(nullptr, span + pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(base, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<uint8_t*>(base) + span, pageSize, PROT_NONE), 0);
    uint8_t* pixels = static_cast<uint8_t*>(base) + span - bytes;
    const ImageBuffer random = reference::RandomPage(w, h, depth, 99);
    std::copy(random.pixels.begin(), random.pixels.end(), pixels);
    RotationPage page;
    page.gray = depth == 8 ? pixels : nullptr;
    page.color = depth == 24 ? pixels : nullptr;
    page.width = w;
    page.height = h;
    page.srcBitCount = depth;
    for (KernelForm form : kKernelForms)
      for (double angle : {0.5, -0.5, 3.0, -3.0, 20.0}) {
        const KernelFormGuard guard(form);
        ImageBuffer turned;
        ASSERT_TRUE(RotateByAngle(page, angle, 0, 0, 0, depth == 24, turned));
        ASSERT_TRUE(RotateManually(page, angle, 0, turned));
        page.levelsOnly = true;
        ASSERT_TRUE(RotateByAngle(page, angle, 0, 0, 0, depth == 24, turned));
        page.levelsOnly = false;
      }
    munmap(base, span + pageSize);
  }
}

// Quarter turns move whole pixels: -90 takes destination (x, y) from source
// (y, H - 1 - x), -180 from (W - 1 - x, H - 1 - y), -270 from (W - 1 - y, x);
// the positive angles are the opposite turns. Each mapping is one to one, so
// every source pixel lands exactly once and nothing is filled.
TEST(QuarterTurn, EverySourcePixelLandsExactlyOnce) {
  struct Case {
    int width, height, depth;
  };
  for (const Case c : {Case{7, 5, 8}, Case{7, 5, 24}, Case{2000, 3000, 8}, Case{6, 4, 24}}) {
    const ImageBuffer src = reference::RandomPage(c.width, c.height, c.depth, 5);
    const int ch = c.depth / 8;
    const int W = c.width, H = c.height;
    for (int angle : {-90, -180, -270, 90, 180, 270, -360}) {
      ImageBuffer dst;
      ASSERT_TRUE(TurnQuarter(src.Data(), W, H, c.depth, angle, dst));
      const bool swap = angle % 180 != 0;
      ASSERT_EQ(dst.width, swap ? H : W) << angle;
      ASSERT_EQ(dst.height, swap ? W : H) << angle;
      ASSERT_EQ(dst.bitCount, c.depth);
      const int q = ((-angle / 90) % 4 + 4) % 4;  // counter-clockwise quarters
      int mismatches = 0;
      for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
          const int sx = q == 0 ? x : q == 1 ? y : q == 2 ? W - 1 - x : W - 1 - y;
          const int sy = q == 0 ? y : q == 1 ? H - 1 - x : q == 2 ? H - 1 - y : x;
          for (int k = 0; k < ch; ++k) mismatches += dst.Row(y)[x * ch + k] != src.Row(sy)[sx * ch + k];
        }
      }
      EXPECT_EQ(mismatches, 0) << c.width << "x" << c.height << " depth " << c.depth << " angle " << angle;
    }
  }
}

TEST(QuarterTurn, RefusesWhatItCannotTurn) {
  const ImageBuffer src = reference::RandomPage(4, 3, 8, 1);
  ImageBuffer dst(2, 2, 8, 7);
  EXPECT_FALSE(TurnQuarter(nullptr, 4, 3, 8, -90, dst));
  EXPECT_FALSE(TurnQuarter(src.Data(), 0, 3, 8, -90, dst));
  EXPECT_FALSE(TurnQuarter(src.Data(), 4, 3, 16, -90, dst));
  EXPECT_FALSE(TurnQuarter(src.Data(), 4, 3, 8, -45, dst));
  EXPECT_EQ(dst.width, 2);
  EXPECT_EQ(dst.pixels[0], 7);
}
