#pragma once
// Background colour removal (operation 0x1 去底色): the tinted or grey paper
// of a page is lifted to white by a brightness/contrast table and a darkening
// tone curve, while photographs and illustrations, red or coloured content
// and, in the text-aware mode, the text strokes themselves are left alone as
// the operator chooses.
//
// Three paths: a 24-bit page with keepColours shifts each colour pixel by the
// change of its grey (the colours keep their hue differences); a 24-bit page
// without it follows the colour policy (grey-out, then table and curve on the
// colour plane outside the kept class mask); any other depth adjusts the grey
// plane.
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/PhotoDetector.h"
#include "core/PageView.h"
#include "imaging/ToneCurve.h"

namespace velodoc {

// Colour policies of the policy path.
inline constexpr int32_t kBkColourDirect = 0;   // 直接处理
inline constexpr int32_t kBkColourKeepRed = 1;  // 红色部分不变，其它转灰度
inline constexpr int32_t kBkColourKeepAll = 2;  // 彩色部分不去色，其它转灰度
inline constexpr int32_t kBkColourAllGrey = 3;  // 全转成灰度

// The page (gray required; color may be null; bitDepth 24 takes a colour
// path, anything else the grey path, which changes the grey plane only), then
// the remover's values.
struct BkColorRemoverRequest {
  PageView page;
  int32_t brightness = 40;
  int32_t contrast = 50;
  int32_t darken = 50;  // the curve's middle point is (105, clamp(105 - darken, 20, 105))
  int32_t colourDelta = 25;
  float saturation = 0.15f;
  float colourRadiusMm = 0.1f;  // kept around colour pixels by policies 1 and 2
  uint8_t rebuildMask = 1;      // 0: the class mask of the previous call serves again (same page size only)
  int32_t colourPolicy = kBkColourDirect;
  int32_t textAware = 0;  // 1: the table acts on the background only, weighted by a Sauvola text mask
  uint8_t keepColours = 1;
  int32_t pictureContrast = 0;  // applied inside pictures by the detector
  int32_t pictureBrightness = 0;
  int32_t openingPasses = 5;  // picture detection stroke width
  int32_t pictureKind = 0;    // 0 no pictures spared, 1 ID-size photographs, 2 every picture
};

class CBkColorRemover {
 public:
  // Changes the colour plane (24-bit paths) or the grey plane in place.
  // Returns at once, changing nothing, on a null grey plane or a size that is
  // not positive (or above 32767).
  void RemoveBkColor(const BkColorRemoverRequest& request);

  // False when pictureKind is 0; else true when (x, y) lies in one of the
  // pictures found on this page (the PtInRect rule).
  bool IsInKeepRect(int x, int y) const;

  // The class mask (grey layout: 0 not kept, 1 colour pixel, 2 within the
  // radius of one) and the text mask (width x height, unpadded: 0 text, 255
  // background) as the last call left them.
  const std::vector<uint8_t>& ClassMask() const { return m_classMask; }
  const std::vector<uint8_t>& TextMask() const { return m_textMask; }
  const CPhotoDetector& Detector() const { return m_detector; }

 private:
  // One brightness/contrast table per text-mask value (the weight w = value /
  // 255), each built the first time it is needed; without the text-aware
  // mode only the table of weight 1 is used.
  class WeightedTables {
   public:
    WeightedTables(int mean, int brightness, int contrast)
        : m_mean(mean), m_brightness(brightness), m_contrast(contrast) {}
    const std::array<uint8_t, 256>& ForMaskValue(uint8_t value);

   private:
    int m_mean;
    int m_brightness;
    int m_contrast;
    std::vector<std::array<uint8_t, 256>> m_tables = std::vector<std::array<uint8_t, 256>>(256);
    std::array<bool, 256> m_built{};
  };

  void BuildTextMask();
  void DetectPictures();
  void ShiftColoursByGrey();
  void PreparePolicyMask();
  void MarkColourPixels();
  void GreyOut();
  void AdjustColourPlane();
  void AdjustGreyPlane(uint8_t* plane);
  void BuildDarkenCurve();
  // The pictures that are spared on this page (none with pictureKind 0).
  const std::vector<PageRect>& Spared() const;

  BkColorRemoverRequest m_request;  // the values of the last call; planes borrowed
  std::vector<uint8_t> m_classMask;
  int m_nMaskWidth = 0;
  int m_nMaskHeight = 0;
  std::vector<uint8_t> m_textMask;
  CToneCurve m_curve;
  CPhotoDetector m_detector;
};

// The text-mask weight of the single-value rule: trunc(value x w) with w =
// maskValue / 255, in single precision.
int WeightedAmount(int value, uint8_t maskValue);

}  // namespace velodoc
