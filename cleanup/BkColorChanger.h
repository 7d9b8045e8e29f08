#pragma once
// Background recolouring (operation 0x2000 修改背景色) on a 24-bit page with
// white paper: the paper takes a chosen tint while dark content stays dark and
// coloured content keeps its hue. Each pixel's lightness L (its grey) weighs
// the target colour against the pixel's colour with its grey removed and
// stretched to full strength:
//   c = clamp((channel - L) x 255 / (255 - L)), or 255 when L = 255,
//   channel' = (target x L + (255 - L) x c) / 255,
// in integers, divisions truncating toward zero. White becomes the target,
// black stays black. Photographs, or photographs and illustrations, can be
// left out.
#include <array>
#include <cstdint>

#include "analysis/PhotoDetector.h"
#include "core/PageView.h"

namespace velodoc {

// The page: color is changed in place (bitDepth must be 24); gray is a grey
// copy of it for the picture detection (only read); then the changer's
// values.
struct BkColorChangerRequest {
  PageView page;
  uint32_t targetColour = 0x00C5F9FE;  // COLORREF: red in the lowest byte, then green, then blue
  int32_t pictureKind = 1;    // 0 recolour everything, 1 leave ID-size photographs, 2 leave every picture
  int32_t openingPasses = 5;  // picture detection stroke width
};

class CBkColorChanger {
 public:
  // Changes the colour plane in place. Nothing happens on a null colour plane,
  // a depth other than 24 or a size that is not positive.
  void ChangeBkColor(const BkColorChangerRequest& request);

  const CPhotoDetector& Detector() const { return m_detector; }

 private:
  BkColorChangerRequest m_request;  // the values of the last call; planes borrowed
  CPhotoDetector m_detector;
};

// The recoloured value of one channel of a pixel of lightness L towards the
// target channel.
inline uint8_t RecolourChannel(int channel, int lightness, int target) {
  int c = 255;
  if (lightness != 255) {
    c = (channel - lightness) * 255 / (255 - lightness);
    c = c < 0 ? 0 : (c > 255 ? 255 : c);
  }
  return static_cast<uint8_t>((target * lightness + (255 - lightness) * c) / 255);
}

}  // namespace velodoc
