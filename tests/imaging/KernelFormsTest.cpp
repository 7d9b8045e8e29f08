// The vector kernels and their scalar forms give the same bytes on whole
// pages: the grey of a colour page and the deskew turns that sample
// bilinearly (the only turns with a vector form), grey and colour, with and
// without the background fill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Kernels.h"
#include "imaging/PixelOps.h"
#include "imaging/Rotation.h"
#include "tests/imaging/Reference.h"

namespace velodoc {
namespace {

constexpr int kPageWidth = 2480, kPageHeight = 3508;

// A page whose pixels change everywhere: random bytes.
const ImageBuffer& ColourPage() {
  static const ImageBuffer page = reference::RandomPage(kPageWidth, kPageHeight, 24, 11);
  return page;
}

const ImageBuffer& GreyPage() {
  static const ImageBuffer page = [] {
    ImageBuffer grey(kPageWidth, kPageHeight, 8);
    GreyPlaneFromBgr(ColourPage().Data(), grey.Data(), kPageWidth, kPageHeight);
    return grey;
  }();
  return page;
}

class KernelForms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UseAvx2Kernels()) GTEST_SKIP() << "no AVX2 on this processor: only the scalar forms run";
  }
};

TEST_F(KernelForms, GreyOfAColourPage) {
  ImageBuffer vector(kPageWidth, kPageHeight, 8), scalar(kPageWidth, kPageHeight, 8);
  GreyPlaneFromBgr(ColourPage().Data(), vector.Data(), kPageWidth, kPageHeight);
  {
    ScopedScalarKernels force;
    EXPECT_FALSE(UseAvx2Kernels());
    GreyPlaneFromBgr(ColourPage().Data(), scalar.Data(), kPageWidth, kPageHeight);
  }
  EXPECT_TRUE(UseAvx2Kernels());
  EXPECT_EQ(vector.pixels, scalar.pixels);
}

TEST_F(KernelForms, BytesThroughATable) {
  LevelTable table;
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>((i * 167 + 91) % 256);
  // Every length up to a few steps of 64, from every offset of a step.
  const ImageBuffer& page = ColourPage();
  for (size_t count : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{200}, page.pixels.size() - 5}) {
    std::vector<uint8_t> vector(page.pixels.begin() + 5, page.pixels.begin() + 5 + count), scalar = vector;
    ApplyTable(vector.data(), count, table);
    {
      ScopedScalarKernels force;
      ApplyTable(scalar.data(), count, table);
    }
    EXPECT_EQ(vector, scalar) << count;
    for (size_t i = 0; i < count; ++i)
      if (scalar[i] != table[page.pixels[5 + i]]) {
        ADD_FAILURE() << "byte " << i << " of " << count;
        break;
      }
  }
}

TEST_F(KernelForms, BilinearDeskewTurns) {
  struct Case {
    bool colour;
    double angle;
    int fillMode;  // 2: the background fill of colour pages
  };
  const Case cases[] = {{false, 2.7, 1}, {true, -1.3, 0}, {true, 4.9, 2}};
  for (const Case& c : cases) {
    RotationPage page;
    page.gray = GreyPage().Data();
    page.color = c.colour ? ColourPage().Data() : nullptr;
    page.width = kPageWidth;
    page.height = kPageHeight;
    page.bitCount = 8;
    page.srcBitCount = c.colour ? 24 : 8;
    ImageBuffer vector, avx2, scalar;
    ASSERT_TRUE(RotateByAngle(page, c.angle, c.fillMode, 0, 1, c.colour, vector));
    {
      ScopedAvx2Kernels force;
      ASSERT_TRUE(RotateByAngle(page, c.angle, c.fillMode, 0, 1, c.colour, avx2));
    }
    {
      ScopedScalarKernels force;
      ASSERT_TRUE(RotateByAngle(page, c.angle, c.fillMode, 0, 1, c.colour, scalar));
    }
    const std::string what = std::string(c.colour ? "colour" : "grey") + " by " + std::to_string(c.angle);
    ASSERT_EQ(vector.width, scalar.width) << what;
    ASSERT_EQ(vector.height, scalar.height) << what;
    EXPECT_TRUE(vector.pixels == scalar.pixels) << what;
    EXPECT_TRUE(avx2.pixels == scalar.pixels) << what << " (AVX2)";
  }
}

}  // namespace
}  // namespace velodoc
