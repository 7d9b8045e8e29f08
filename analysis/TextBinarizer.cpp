/*
 * Makes the text of a page black on white in place while pictures and red parts of a colour page
 * keep their pixels. RunTextBinarizeStep fills the request and BinarizeText carries it out:
 * pictures are found first, their grey values are set aside, the whole grey plane is binarised and
 * those values are put back. On a 24-bit page the grey result is then written into the colour
 * plane, except inside pictures and red marks. Red is looked for in the colour plane itself, so
 * MarkRedPixels has to run before WriteColourPage overwrites it.
 */
#include "analysis/TextBinarizer.h"

#include <algorithm>
#include <cstring>

#include "core/Units.h"
#include "imaging/ColourMarks.h"
#include "platform/binarize/Binarize.h"

namespace velodoc {

namespace {

// The grey values inside the pictures, kept while the whole plane is
// binarised and then put back.
class PictureGrey {
 public:
  PictureGrey(const std::vector<PageRect>& pictures, uint8_t* grey, int width, int height)
      : m_grey(grey), m_stride(GrayRowStride(width)) {
    for (const PageRect& r : pictures) {
      // Right and bottom are exclusive. A rectangle partly off the page is cut to it and one
      // wholly outside becomes empty and is skipped; uncut, the row copies would run outside the
      // plane.
      const PageRect c{std::max(0, r.left), std::max(0, r.top), std::min(width, r.right),
                       std::min(height, r.bottom)};
      if (c.left >= c.right || c.top >= c.bottom) continue;
      Saved s{c, {}};
      const size_t w = static_cast<size_t>(c.right - c.left);
      s.pixels.resize(w * static_cast<size_t>(c.bottom - c.top));
      for (int y = c.top; y < c.bottom; ++y)
        std::memcpy(s.pixels.data() + (y - c.top) * w, Row(y) + c.left, w);
      m_saved.push_back(std::move(s));
    }
  }
  void Restore() {
    // The constructor takes all copies before binarisation, so overlapping rectangles hold the
    // same original values and the order of restoring does not matter.
    for (const Saved& s : m_saved) {
      const size_t w = static_cast<size_t>(s.rect.right - s.rect.left);
      for (int y = s.rect.top; y < s.rect.bottom; ++y)
        std::memcpy(Row(y) + s.rect.left, s.pixels.data() + (y - s.rect.top) * w, w);
    }
  }

 private:
  struct Saved {
    PageRect rect;
    std::vector<uint8_t> pixels;
  };
  uint8_t* Row(int y) { return m_grey + static_cast<size_t>(y) * m_stride; }

  uint8_t* m_grey;
  int m_stride;
  std::vector<Saved> m_saved;
};

}  // namespace

void CTextBinarizer::BinarizeText(const TextBinarizerRequest& request) {
  const PageView& page = request.page;
  if (!page.Usable()) return;
  m_request = request;
  m_marks.clear();
  const int w = page.width, h = page.height;
  const bool colourPage = page.bitDepth == 24 && page.color != nullptr;

  // Pictures: only on colour pages.
  m_pictures.clear();
  if (request.ignorePictures && colourPage) {
    // Pictures of more than 30 mm; they are not changed.
    const auto minSide = static_cast<int32_t>(static_cast<float>(page.dpi) * 1.1811024f);
    // The factor is 30 / 25.4, pixels per 30 mm for one dpi: at 300 dpi the side is 354.33, cut to
    // 354 pixels.
    Detect(NonWhitePhotoRequestOver(page, minSide));
  }

  // The grey plane binarised outside the pictures; inside them it keeps its
  // values.
  PictureGrey kept(m_pictures, page.gray, w, h);
  const ptrdiff_t stride = page.GrayStride();
  ISauvolaBinarize(page.gray, stride, w, h, page.gray, stride);
  kept.Restore();

  if (!colourPage) return;
  if (request.keepRed) MarkRedPixels();
  WriteColourPage();
}

void CTextBinarizer::MarkRedPixels() {
  const PageView& page = m_request.page;
  // The marks use the grey stride, so one row offset serves both planes. When no red is found they
  // stay all kMarkNone, and WriteColourPage then rewrites everything outside the pictures.
  m_marks.assign(static_cast<size_t>(page.GrayStride()) * page.height, kMarkNone);
  const ColourPixelLimits red{RedSaturationMin, RedDeltaMin, true};
  if (MarkColourPixels(page.color, page.width, page.height, red, m_marks.data()) == 0) return;
  WidenColourMarks(m_marks.data(), page.width, page.height, MmToPixels(RedMarkRadius, page.dpi));
}

void CTextBinarizer::WriteColourPage() {
  const PageView& page = m_request.page;
  const int w = page.width, h = page.height;
  const size_t greyStride = static_cast<size_t>(page.GrayStride());
  const size_t colourStride = static_cast<size_t>(page.ColorStride());
  const bool marks = !m_marks.empty();
  PictureRows pictures(m_pictures, w);
  for (int y = 0; y < h; ++y) {
    const uint8_t* grey = page.gray + y * greyStride;
    const uint8_t* mark = marks ? m_marks.data() + y * greyStride : nullptr;
    uint8_t* bgr = page.color + y * colourStride;
    const uint8_t* inside = pictures.Inside(y);
    for (int x = 0; x < w; ++x) {
      if ((inside && inside[x]) || (mark && mark[x] != kMarkNone)) continue;
      bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = grey[x];
    }
  }
}

void RunTextBinarizeStep(CTextBinarizer& binarizer, const PageView& page,
                         const ProcessSettings::Binarize& settings,
                         const RequestSeen<TextBinarizerRequest>& seen) {
  TextBinarizerRequest request;
  request.page = page;
  request.ignorePictures = settings.ignorepic;
  request.keepRed = settings.ignorered;
  ShowRequest(seen, request);
  binarizer.BinarizeText(request);
}

}  // namespace velodoc
