/*
 * Lifts tinted paper by rewriting pixels through 256-entry look-up tables: a brightness/contrast
 * table built around the page's mean value, then a darkening curve. RemoveBkColor stores the
 * request, prepares what the passes share (text mask, pictures, curve) and then takes one of three
 * paths; the helpers read m_request, so they depend on that order. Each path walks the page row by
 * row, passes over picture pixels, and uses a table of lower weight where the text mask is not
 * 255. The class mask can outlive a call and serve the next page of the same size.
 */
#include "cleanup/BkColorRemover.h"

#include <algorithm>

#include "core/Units.h"
#include "imaging/ColourMarks.h"
#include "imaging/PixelOps.h"
#include "platform/binarize/Binarize.h"

namespace velodoc {

namespace {

uint8_t ClampByte(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// The darken curve after a brightness/contrast table, as one table.
std::array<uint8_t, 256> CurveAfter(const std::array<uint8_t, 256>& curve,
                                    const std::array<uint8_t, 256>& table) {
  std::array<uint8_t, 256> composed{};
  for (int v = 0; v < 256; ++v) composed[v] = curve[table[v]];
  return composed;
}

}  // namespace

// A brightness of 40 at mask value 128 gives 40 x 0.50196 = 20.08, so 20; mask value 0 gives 0 and
// 255 gives the full amount.
int WeightedAmount(int value, uint8_t maskValue) {
  const float w = static_cast<float>(maskValue) / 255.0f;
  return SaturatedCast(static_cast<float>(value) * w);
}

// Builds a table on first request and keeps it for the rest of the pass. The vector has its 256
// entries from the start and is never resized, so a returned reference stays valid while other
// tables are built.
const std::array<uint8_t, 256>& CBkColorRemover::WeightedTables::ForMaskValue(uint8_t value) {
  if (!m_built[value]) {
    m_tables[value] = BrightnessContrastTable(m_mean, WeightedAmount(m_brightness, value),
                                              WeightedAmount(m_contrast, value));
    m_built[value] = true;
  }
  return m_tables[value];
}

void CBkColorRemover::RemoveBkColor(const BkColorRemoverRequest& request) {
  const PageView& page = request.page;
  // Tested before m_request is replaced, so a refused page leaves the previous request, masks and
  // pictures in place.
  if (!page.Usable()) return;
  m_request = request;
  if (request.textAware == 1) BuildTextMask();
  const bool colourPath = page.bitDepth == 24;
  // A colour path without a colour plane has nothing to write.
  if (colourPath && !page.color) return;
  if (request.pictureKind != 0) DetectPictures();
  BuildDarkenCurve();
  if (colourPath && request.keepColours) {
    ShiftColoursByGrey();
  } else if (colourPath) {
    // The order of these three matters: the colour pixels must be marked while the plane still has
    // its colours, because GreyOut makes B, G and R equal. AdjustColourPlane then takes its mean
    // from the plane that GreyOut has left.
    PreparePolicyMask();
    GreyOut();
    AdjustColourPlane();
  } else {
    AdjustGreyPlane(page.gray);
  }
}

bool CBkColorRemover::IsInKeepRect(int x, int y) const {
  // The kind is tested first because DetectPictures does not run for kind 0, and the detector
  // could still hold the pictures of an earlier call.
  return m_request.pictureKind != 0 && m_detector.InAnyPicture(x, y);
}

const std::vector<PageRect>& CBkColorRemover::Spared() const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::vector<PageRect> none;
  return m_request.pictureKind != 0 ? m_detector.Pictures() : none;
}

void CBkColorRemover::BuildTextMask() {
  const PageView& page = m_request.page;
  // Sauvola on the grey plane straight into the unpadded mask: the padding of
  // the grey rows is never read.
  m_textMask.assign(static_cast<size_t>(page.width) * static_cast<size_t>(page.height), kBinaryBackground);
  // The last argument is the mask's row length, the bare width; the passes therefore index the
  // text mask with y x width and not with the grey stride.
  SauvolaBinarize(page.gray, page.GrayStride(), page.width, page.height, m_textMask.data(), page.width);
}

void CBkColorRemover::DetectPictures() {
  // Pictures of 25 mm and more.
  PhotoDetectorRequest photo = PhotoRequestOver(m_request.page);
  // The detector applies these two inside the pictures; the passes here leave picture pixels
  // alone.
  photo.pictureContrast = m_request.pictureContrast;
  photo.pictureBrightness = m_request.pictureBrightness;
  photo.openingPasses = m_request.openingPasses;
  photo.pictureKind = m_request.pictureKind;
  m_detector.Detect(photo);
}

void CBkColorRemover::BuildDarkenCurve() {
  // With darken 50 the middle point is (105, 55). From 85 upwards it stays at (105, 20), and at 0
  // or below it is (105, 105), on the straight line between the fixed ends.
  const CurvePoint points[3] = {
      {0.0, 0.0}, {105.0, static_cast<double>(std::clamp(105 - m_request.darken, 20, 105))}, {255.0, 255.0}};
  m_curve.SetChannel(0);
  m_curve.SetControlPoints(points);
  m_curve.BuildLut();
}

// The keep-colours path: the grey plane as the grey path would adjust it
// gives each pixel's change d, and B, G and R of every colour pixel outside
// the pictures move by d. The grey plane itself stays.
void CBkColorRemover::ShiftColoursByGrey() {
  const PageView& page = m_request.page;
  const int w = page.width, h = page.height;
  const bool weighted = m_request.textAware == 1;
  WeightedTables tables(MeanPlaneValue(page.gray, w, h, 8), m_request.brightness, m_request.contrast);
  const std::array<uint8_t, 256>& curve = m_curve.Table();
  // The weight-1 table and the curve folded into one look-up, for pixels whose text-mask value is
  // 255 and for pages without a text mask.
  const std::array<uint8_t, 256> plain = CurveAfter(curve, tables.ForMaskValue(255));
  const size_t greyStride = static_cast<size_t>(page.GrayStride());
  const size_t colourStride = static_cast<size_t>(page.ColorStride());
  PictureRows pictures(Spared(), w);
  for (int y = 0; y < h; ++y) {
    const uint8_t* grey = page.gray + y * greyStride;
    uint8_t* bgr = page.color + y * colourStride;
    const uint8_t* inside = pictures.Inside(y);
    const uint8_t* text = weighted ? m_textMask.data() + static_cast<size_t>(y) * w : nullptr;
    for (int x = 0; x < w; ++x, bgr += 3) {
      if (inside && inside[x]) continue;
      const uint8_t g = grey[x];
      // The change is computed on the grey value but applied to the colours. If grey 200 becomes
      // 240, d is 40 and a pixel (190, 200, 220) becomes (230, 240, 255), the last channel clamped
      // from 260. Channel differences survive except where a channel is clamped.
      const int d = (text && text[x] != 255 ? curve[tables.ForMaskValue(text[x])[g]] : plain[g]) - g;
      if (d == 0) continue;
      bgr[0] = ClampByte(bgr[0] + d);
      bgr[1] = ClampByte(bgr[1] + d);
      bgr[2] = ClampByte(bgr[2] + d);
    }
  }
}

void CBkColorRemover::PreparePolicyMask() {
  const PageView& page = m_request.page;
  const int w = page.width, h = page.height;
  // A mask from a page of another size is never used again.
  const bool reuse =
      !m_request.rebuildMask && !m_classMask.empty() && m_nMaskWidth == w && m_nMaskHeight == h;
  // A fresh mask starts with no pixel kept, and its size is stored for the comparison on the next
  // call. It uses the grey stride, padding included, unlike the text mask.
  if (!reuse) {
    m_classMask.assign(static_cast<size_t>(page.GrayStride()) * static_cast<size_t>(h), kMarkNone);
    m_nMaskWidth = w;
    m_nMaskHeight = h;
  }
  // The other policies add no marks. With a fresh mask AdjustColourPlane then reaches all pixels
  // outside the pictures, while a reused mask goes on holding back the pixels marked earlier.
  if (m_request.colourPolicy == kBkColourKeepRed || m_request.colourPolicy == kBkColourKeepAll) {
    MarkColourPixels();
    WidenColourMarks(m_classMask.data(), w, h, MmToPixels(m_request.colourRadiusMm, page.dpi));
  }
}

void CBkColorRemover::MarkColourPixels() {
  const PageView& page = m_request.page;
  const ColourPixelLimits limits{m_request.saturation, m_request.colourDelta,
                                 m_request.colourPolicy == kBkColourKeepRed};
  // The qualifier is needed: inside the class the plain name would find this member function
  // instead of the free one.
  velodoc::MarkColourPixels(page.color, page.width, page.height, limits, m_classMask.data());
}

void CBkColorRemover::GreyOut() {
  const int32_t policy = m_request.colourPolicy;
  // The direct policy keeps the colours as they are and leaves all the work to the table and
  // curve.
  if (policy == kBkColourDirect) return;
  const PageView& page = m_request.page;
  const int w = page.width, h = page.height;
  const size_t maskStride = static_cast<size_t>(page.GrayStride());
  const size_t colourStride = static_cast<size_t>(page.ColorStride());
  const bool all = policy == kBkColourAllGrey;
  PictureRows pictures(Spared(), w);
  std::vector<uint8_t> grey(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const uint8_t* mask = m_classMask.data() + y * maskStride;
    uint8_t* bgr = page.color + y * colourStride;
    const uint8_t* inside = pictures.Inside(y);
    // The greys of the whole row are taken before any of its pixels is overwritten.
    GreyPlaneFromBgr(bgr, grey.data(), w, 1);  // the row's greys by the grey rule
    for (int x = 0; x < w; ++x, bgr += 3) {
      // Policy 3 ignores the class mask, so even marked pixels turn grey; pictures are spared
      // under each policy.
      if ((inside && inside[x]) || (!all && mask[x] != kMarkNone)) continue;
      bgr[0] = bgr[1] = bgr[2] = grey[static_cast<size_t>(x)];
    }
  }
}

// The table around the mean grey of the colour plane, then the darken curve,
// on every pixel outside the pictures whose class-mask byte is 0 (the curve
// skips exactly the pixels the table skips).
void CBkColorRemover::AdjustColourPlane() {
  const PageView& page = m_request.page;
  const int w = page.width, h = page.height;
  const bool weighted = m_request.textAware == 1;
  WeightedTables tables(MeanPlaneValue(page.color, w, h, 24), m_request.brightness, m_request.contrast);
  const std::array<uint8_t, 256>& curve = m_curve.Table();
  const std::array<uint8_t, 256> plain = CurveAfter(curve, tables.ForMaskValue(255));
  const size_t maskStride = static_cast<size_t>(page.GrayStride());
  const size_t colourStride = static_cast<size_t>(page.ColorStride());
  PictureRows pictures(Spared(), w);
  for (int y = 0; y < h; ++y) {
    const uint8_t* mask = m_classMask.data() + y * maskStride;
    uint8_t* bgr = page.color + y * colourStride;
    const uint8_t* inside = pictures.Inside(y);
    const uint8_t* text = weighted ? m_textMask.data() + static_cast<size_t>(y) * w : nullptr;
    for (int x = 0; x < w; ++x, bgr += 3) {
      if ((inside && inside[x]) || mask[x] != kMarkNone) continue;
      // Text (mask value 0) gets a table with brightness and contrast both 0, but the darken curve
      // still applies to it.
      if (text && text[x] != 255) {
        const std::array<uint8_t, 256>& t = tables.ForMaskValue(text[x]);
        bgr[0] = curve[t[bgr[0]]];
        bgr[1] = curve[t[bgr[1]]];
        bgr[2] = curve[t[bgr[2]]];
      } else {
        bgr[0] = plain[bgr[0]];
        bgr[1] = plain[bgr[1]];
        bgr[2] = plain[bgr[2]];
      }
    }
  }
}

// The table around the mean of the grey plane, then the darken curve, in one
// pass over the pixels outside the pictures.
void CBkColorRemover::AdjustGreyPlane(uint8_t* plane) {
  const PageView& page = m_request.page;
  const int w = page.width, h = page.height;
  const bool weighted = m_request.textAware == 1;
  // The mean is read before the first row changes, so one value governs the whole page.
  WeightedTables tables(MeanPlaneValue(plane, w, h, 8), m_request.brightness, m_request.contrast);
  const std::array<uint8_t, 256>& curve = m_curve.Table();
  const std::array<uint8_t, 256> plain = CurveAfter(curve, tables.ForMaskValue(255));
  const size_t stride = static_cast<size_t>(page.GrayStride());
  PictureRows pictures(Spared(), w);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = plane + y * stride;
    const uint8_t* inside = pictures.Inside(y);
    const uint8_t* text = weighted ? m_textMask.data() + static_cast<size_t>(y) * w : nullptr;
    for (int x = 0; x < w; ++x) {
      if (inside && inside[x]) continue;
      row[x] = (text && text[x] != 255) ? curve[tables.ForMaskValue(text[x])[row[x]]] : plain[row[x]];
    }
  }
}

}  // namespace velodoc
