// The archive seal: its layout, its drawing on a white 24-bit surface with
// AGG (frame and dividers aliased, texts antialiased through
// imaging/TextDrawing.h) and its stamping on a page.
#include "engine/SealImage.h"

#include <agg_pixfmt_rgb.h>
#include <agg_renderer_base.h>
#include <agg_rendering_buffer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/Files.h"
#include "core/Logger.h"
#include "core/Utf16.h"
#include "engine/ImageProcessor.h"
#include "imaging/TextDrawing.h"

namespace velodoc {

namespace {

// Every length of the layout stays within this bound, so that no sum or
// product of the rules overflows whatever is typed; real seals are far
// smaller.
constexpr int kLayoutBound = 1 << 28;

int Bounded(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -kLayoutBound, kLayoutBound));
}

// Truncation toward zero of a single-precision value, bounded.
int Truncated(float v) {
  if (!(v == v)) return 0;  // NaN
  return Bounded(static_cast<int64_t>(std::clamp(v, -2.0f * kLayoutBound, 2.0f * kLayoutBound)));
}

// trunc(mm / 25.4 * dpi + 0.5) in single precision.
int MmToPixelsRounded(int32_t mm, int dpi) {
  return Truncated(static_cast<float>(mm) / 25.4f * static_cast<float>(dpi) + 0.5f);
}

// The seal surface as AGG sees it: y down from the top row.
class SealCanvas {
 public:
  explicit SealCanvas(ImageBuffer& surface)
      : m_rows(surface.Data(), surface.width, surface.height, -surface.Stride()),
        m_pixels(m_rows),
        m_base(m_pixels) {}

  // A pen of width p (0 draws one pixel) centred on a coordinate c covers
  // [c - p / 2, c - p / 2 + max(p, 1)).
  void SetPen(int width, ColorRef colour) {
    m_offset = width / 2;
    m_width = std::max(width, 1);
    m_colour = agg::rgba8(RedOf(colour), GreenOf(colour), BlueOf(colour));
  }
  // MoveToEx (x, y0), LineTo (x, y1): the far end left out.
  void VerticalLine(int x, int y0, int y1) { Fill(x - m_offset, y0, x - m_offset + m_width, y1); }
  void HorizontalLine(int x0, int x1, int y) { Fill(x0, y - m_offset, x1, y - m_offset + m_width); }
  // Rectangle (l, t, r, b): the outline through l ... r - 1 and t ... b - 1
  // (the far edges left out), the pen centred on it.
  void Frame(int l, int t, int r, int b) {
    const int x0 = l - m_offset, x1 = r - 1 - m_offset + m_width;
    const int y0 = t - m_offset, y1 = b - 1 - m_offset + m_width;
    Fill(x0, y0, x1, t - m_offset + m_width);
    Fill(x0, b - 1 - m_offset, x1, y1);
    Fill(x0, y0, l - m_offset + m_width, y1);
    Fill(r - 1 - m_offset, y0, x1, y1);
  }

 private:
  // Columns [x0, x1), rows [y0, y1), clipped to the surface.
  void Fill(int x0, int y0, int x1, int y1) {
    if (x1 > x0 && y1 > y0) m_base.copy_bar(x0, y0, x1 - 1, y1 - 1, m_colour);
  }

  agg::rendering_buffer m_rows;
  agg::pixfmt_bgr24 m_pixels;
  agg::renderer_base<agg::pixfmt_bgr24> m_base;
  int m_offset = 0;
  int m_width = 1;
  agg::rgba8 m_colour;
};

// The largest box a page smaller than it still gets: 16 million pixels.
constexpr int64_t kMaxSealPixelsOnSmallPage = int64_t{1} << 24;

SealOutcome NotStamped(const fs::path& source, std::string reason) {
  LogDebug("seal: %s: %s\r\n", PathToUtf8(source).c_str(), reason.c_str());
  return SealOutcome{false, std::move(reason)};
}

}  // namespace

SealGeometry SealLayout(int pageWidth, int dpi, const SealSettings& s, int format) {
  SealGeometry l;
  const int lw = Bounded(s.nLineWidth);
  const float W = static_cast<float>(pageWidth);
  if (s.nSizeMode == 0) {
    l.width = Truncated(W * s.fWidthPercent * 0.01f + static_cast<float>(lw));
    l.height = Truncated(W * s.fHeightPercent * 0.01f + static_cast<float>(lw));
  } else {
    l.width = Bounded(int64_t{MmToPixelsRounded(s.nFixedWidth, dpi)} + lw);
    l.height = Bounded(int64_t{MmToPixelsRounded(s.nFixedHeight, dpi)} + lw);
  }
  l.left = s.nFromLeft == 1 ? MmToPixelsRounded(s.nLeftMargin, dpi)
                            : Bounded(int64_t{pageWidth} - MmToPixelsRounded(s.nRightMargin, dpi) - l.width);
  l.top = MmToPixelsRounded(s.nTopMargin, dpi);

  const int w = l.width, h = l.height;
  const int p = s.bLineWidthOn ? lw : (h - lw) / 20;
  const int e = p / 2;
  l.pen = p;
  l.half = e;
  l.divider = e + (2 * (w - p)) / 3;
  l.middleY = h / 2;
  l.rowSplit = (h - p) / 2;
  const int M = l.rowSplit, X = l.divider;
  if (format == kSealOneColumn) {
    l.cellCount = 1;
    l.titleCells[0] = TextCell{e, e, e + w - p, M};
    l.numberCells[0] = TextCell{e, M, e + w - p, h - e};
  } else {
    l.titleCells[0] = TextCell{e, e, X, M};
    l.titleCells[1] = TextCell{X, e, w - e, M};
    l.numberCells[0] = TextCell{e, M, X, h - e};
    l.numberCells[1] = TextCell{X, M, w - e, h - e};
  }
  const int third = (h - p) / 3;
  l.titleFontHeight = s.bFontSizeOn ? s.nTitleFontSize : third;
  l.numberFontHeight = s.bFontSizeOn ? s.nNumberFontSize : static_cast<int>(third * (5.0 / 6.0));
  return l;
}

std::string SealArchiveText(const std::string& prefix, int volume) {
  char number[16];
  std::snprintf(number, sizeof number, "-%03d", volume);
  return prefix + number;
}

bool CImageProcessor::DrawArchiveSeal(const SealSettings& s, const SealGeometry& l) {
  const bool twoColumns = l.cellCount == 2;
  const std::u32string titles[2] = {Utf8ToCodePoints(twoColumns ? kSealTitleTwoColumns : kSealTitleOneColumn),
                                    Utf8ToCodePoints(kSealSerialTitle)};
  const std::u32string numbers[2] = {
      Utf8ToCodePoints(twoColumns ? SealArchiveText(m_seal.archivePrefix, m_seal.archiveVolume)
                                  : m_seal.folderName),
      Utf8ToCodePoints(std::to_string(m_seal.archiveSerial))};
  const int count = l.cellCount;
  const std::u32string titleText = count == 2 ? titles[0] + titles[1] : titles[0];
  const std::u32string numberText = count == 2 ? numbers[0] + numbers[1] : numbers[0];
  const auto titleFont = CTextFont::Open(FontFamiliesFor(s.strTitleFontName), titleText, l.titleFontHeight);
  const auto numberFont =
      CTextFont::Open(FontFamiliesFor(s.strNumberFontName), numberText, l.numberFontHeight);
  if (!titleFont || !numberFont) return false;

  if (m_seal.surface.width != l.width || m_seal.surface.height != l.height)
    m_seal.surface = ImageBuffer(l.width, l.height, 24, 255);
  m_seal.width = l.width;
  m_seal.height = l.height;

  SealCanvas canvas(m_seal.surface);
  const int w = l.width, h = l.height, p = l.pen, e = l.half;
  canvas.SetPen(p, s.crLineColor);
  canvas.Frame(e, e, w - e, h - e);
  if (twoColumns) canvas.VerticalLine(l.divider, e, h - p);
  canvas.HorizontalLine(e, w - p, l.middleY);

  for (int i = 0; i < count; ++i)
    titleFont->DrawCentred(m_seal.surface, l.titleCells[i], titles[i], s.crLineColor);
  for (int i = 0; i < count; ++i)
    numberFont->DrawCentred(m_seal.surface, l.numberCells[i], numbers[i], s.crTextColor);
  return true;
}

void CImageProcessor::LaySealOnPage(const SealGeometry& l) {
  // Seal row k from the top lies on page row t + 1 + k from the top, buffer
  // row H - 2 - t - k; only the part inside the page is laid on.
  const int x0 = std::max(0, -l.left), x1 = std::min(m_seal.width, m_planes.width - l.left);
  if (x1 <= x0) return;
  for (int k = 0; k < m_seal.height; ++k) {
    const int pageRow = m_planes.height - 2 - l.top - k;
    if (pageRow < 0 || pageRow >= m_planes.height) continue;
    const uint8_t* src = m_seal.surface.Row(m_seal.height - 1 - k) + static_cast<size_t>(x0) * 3;
    uint8_t* dst = m_planes.color.Row(pageRow) + static_cast<size_t>(l.left + x0) * 3;
    for (int j = x0; j < x1; ++j, src += 3, dst += 3)
      if (src[0] != 255 || src[1] != 255 || src[2] != 255) std::memcpy(dst, src, 3);
  }
}

SealOutcome CImageProcessor::MakeSealImage(const fs::path& sourcePath, const fs::path& outputFolder,
                                           const std::string& fileName, const std::string& strArchivePrefix,
                                           int32_t nArchiveVolume, int32_t nArchiveSerial, int32_t nFormat,
                                           const std::string& strFolderName, const SealSettings& settings) {
  if (!ReadWholeFile(sourcePath)) return NotStamped(sourcePath, "the page cannot be read");
  m_source.colourOnly = true;  // the seal is laid on the colour plane alone
  if (!LoadImageFile(sourcePath, true)) return NotStamped(sourcePath, "the page cannot be decoded");
  m_seal.archivePrefix = strArchivePrefix;
  m_seal.archiveSerial = nArchiveSerial;
  m_seal.archiveVolume = nArchiveVolume;
  m_seal.format = nFormat;
  m_seal.folderName = strFolderName;

  const SealGeometry layout = SealLayout(m_planes.width, m_planes.xDpi, settings, nFormat);
  // A box is drawn whole before the page cuts it: one far larger than the
  // page (a percentage typed wrong) is refused rather than allocated.
  const int64_t boxPixels = int64_t{layout.width} * layout.height;
  const int64_t pagePixels =
      std::max<int64_t>(int64_t{m_planes.width} * m_planes.height, kMaxSealPixelsOnSmallPage);
  if (!layout.Drawable() || boxPixels > pagePixels)
    return NotStamped(sourcePath, "the seal box of " + std::to_string(layout.width) + " x " +
                                      std::to_string(layout.height) + " pixels cannot be drawn");
  if (!DrawArchiveSeal(settings, layout)) return NotStamped(sourcePath, "no font holds the seal's text");

  // A grey or 1-bit page is stamped in colour.
  if (m_planes.color.Empty()) {
    ImageBuffer colour(m_planes.width, m_planes.height, 24);
    colour.xDpi = m_planes.xDpi;
    colour.yDpi = m_planes.yDpi;
    for (int y = 0; y < m_planes.height; ++y) {
      const uint8_t* g = m_planes.gray.Row(y);
      uint8_t* c = colour.Row(y);
      for (int x = 0; x < m_planes.width; ++x, c += 3) c[0] = c[1] = c[2] = g[x];
    }
    m_planes.color = std::move(colour);
    m_planes.gray = ImageBuffer{};
  }
  LaySealOnPage(layout);
  SetResult(std::move(m_planes.color));
  m_result.outputBits = 24;
  m_target.saveMode = kSaveBatch;
  if (!SaveColourImage(outputFolder, fileName))
    return NotStamped(sourcePath, "not written: " + m_strSaveError);
  return SealOutcome{true, {}};
}

}  // namespace velodoc
