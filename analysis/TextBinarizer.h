#pragma once
// Text binarisation (operation 0x80000 文字二值化): the page becomes black
// text on white paper by ISauvola (platform/binarize), while photographs and
// illustrations, and on colour pages the red parts such as stamps with a
// small margin around them, keep their pixels.
#include <cstdint>
#include <vector>

#include "analysis/PhotoDetector.h"
#include "core/PageView.h"
#include "core/ProcessSettings.h"
#include "core/RequestSeen.h"

namespace velodoc {

// The page: on a 24-bit page (bitDepth 24) `gray` is a grey copy of `color`
// made by the caller (it is overwritten) and `color` the page itself; on an
// 8-bit page `gray` is the page itself. Both are changed in place.
struct TextBinarizerRequest {
  PageView page;
  int32_t ignorePictures = 1;  // non-zero: find photographs and illustrations and leave them
  int32_t keepRed = 1;         // non-zero: red pixels and their neighbourhood keep their colour
};

class CTextBinarizer : public CPhotoDetector {
 public:
  // Constants of the red test and of the margin kept around red pixels.
  static constexpr float RedSaturationMin = 0.15f;
  static constexpr int32_t RedDeltaMin = 25;
  static constexpr float RedMarkRadius = 0.2f;  // mm

  // Binarises in place. Returns at once, changing nothing, on a null grey
  // plane or a side outside 1..32767.
  void BinarizeText(const TextBinarizerRequest& request);

  // The red marks of the last 24-bit call with keepRed (grey layout: 0 none,
  // 1 red, 2 near red); empty otherwise.
  const std::vector<uint8_t>& Marks() const { return m_marks; }

 private:
  void MarkRedPixels();
  void WriteColourPage();

  TextBinarizerRequest m_request;  // the values of the last call; planes borrowed
  std::vector<uint8_t> m_marks;
};

// The engine's step: the request from the page view (a colour page's view
// carries its grey copy) and binarize.ignorepic, binarize.ignorered; `seen`
// is shown the request.
void RunTextBinarizeStep(CTextBinarizer& binarizer, const PageView& page,
                         const ProcessSettings::Binarize& settings,
                         const RequestSeen<TextBinarizerRequest>& seen = {});

}  // namespace velodoc
