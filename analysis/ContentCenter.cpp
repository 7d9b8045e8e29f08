/*
 * Centres a page's content by measuring its blank margins and moving the pixels by half their
 * difference. CenterPageContent drives the work: it measures either the page itself or a private
 * copy from which FindTextBlock has erased the dark components that are not characters. For each
 * axis the settings ask for, Centre turns dark-pixel counts per column or row into one signed
 * shift and applies it to the page plane in place. The copy is only measured and never shifted, so
 * the finder's erasing does not reach the page.
 */
#include "analysis/ContentCenter.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/ComponentUsers.h"
#include "core/Image.h"
#include "core/Units.h"
#include "imaging/PixelOps.h"

namespace velodoc {

void CContentCenter::FindTextBlock(const ContentCenterRequest& request) {
  // On a refused page nothing is erased, and the caller is not told: CenterPageContent then
  // measures its copy with everything still on it.
  if (!TakePageView(request.page, request.threshold)) return;
  const ComponentParams params = ContentCenterParams(m_nDpi, m_nThreshold);
  RunChain(params);
  // Every dark pixel that is not a character's is erased.
  if (m_nBitCount != 24) {
    // The threshold must be the one the labelling used, since it decides again which pixels belong
    // to a component. Labelled plane and target are the same here.
    EraseNonCharacterPixels(m_analysis.components, m_pGray, m_nThreshold, m_pGray, m_nWidth, m_nHeight, 8,
                            params.textKinds.character);
  } else if (m_pColor) {
    // Components come from the one-byte mask in m_pGray, while the erasing happens in the colour
    // plane, which is the one measured later.
    EraseNonCharacterPixels(m_analysis.components, m_pGray, m_nThreshold, m_pColor, m_nWidth, m_nHeight, 24,
                            params.textKinds.character);
  }
}

namespace {

// The dark pixels (below 128; for 24 bits, the grey of the pixel) of every
// column (columns) or of every row (!columns).
std::vector<int32_t> DarkCounts(const uint8_t* analysed, int width, int height, int bits, bool columns) {
  const size_t stride = static_cast<size_t>(RowStride(width, bits));
  std::vector<int32_t> counts(static_cast<size_t>(columns ? width : height), 0);
  std::vector<uint8_t> greyRow(bits == 24 ? static_cast<size_t>(width) : 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = analysed + static_cast<size_t>(y) * stride;
    if (bits == 24) {
      // Converted one row at a time, so a colour page needs a single grey row of extra memory.
      GreyPlaneFromBgr(p, greyRow.data(), width, 1);
      p = greyRow.data();
    }
    if (columns) {
      for (int x = 0; x < width; ++x) counts[static_cast<size_t>(x)] += p[x] < 128 ? 1 : 0;
    } else {
      int32_t n = 0;
      for (int x = 0; x < width; ++x) n += p[x] < 128 ? 1 : 0;
      counts[static_cast<size_t>(y)] = n;
    }
  }
  return counts;
}

// The signed shift that centres the content lines of one axis, 0 for none.
int CentringShift(const std::vector<int32_t>& counts, int64_t limit) {
  const int n = static_cast<int>(counts.size());
  int nearMargin = 0;
  // The five outermost lines are skipped, so dark scan edges there do not count as content. With
  // no line above the limit the margin stays 0.
  for (int i = 5; i < n; ++i) {
    if (counts[static_cast<size_t>(i)] > limit) {
      nearMargin = i;
      break;
    }
  }
  int farMargin = 0;
  // Mirrors the near side: a hit at n - 5 gives margin 5, just as a hit at index 5 does above.
  for (int i = n - 5; i >= 0; --i) {
    if (counts[static_cast<size_t>(i)] > limit) {
      farMargin = n - i;
      break;
    }
  }
  // A difference of up to 2 lines is left alone. The second test refuses content whose first and
  // last lines are at most 5 apart, and also the case where just one side found a line.
  if (std::abs(nearMargin - farMargin) <= 2 || nearMargin + farMargin >= n - 5) return 0;
  // With n = 1000 and content from 100 to 700, the margins are 100 and 300 and the shift is +100,
  // which puts the content at 200 to 800. The result stays below n / 2 in size, so the shifting
  // functions never get a negative length.
  return (farMargin - nearMargin) / 2;
}

// Moves every row's pixels by s columns; uncovered columns and the row
// padding become white.
void ShiftColumns(uint8_t* plane, int width, int height, int bytesPerPixel, int s) {
  const size_t stride = static_cast<size_t>(RowStride(width, bytesPerPixel * 8));
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  const size_t moved = static_cast<size_t>(width - std::abs(s)) * bpp;
  const size_t gap = static_cast<size_t>(std::abs(s)) * bpp;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = plane + static_cast<size_t>(y) * stride;
    // Positive s moves towards higher columns. Source and target overlap within the row, hence
    // memmove, and the gap is whitened only after the move because it still holds source pixels.
    if (s > 0) {
      std::memmove(row + gap, row, moved);
      std::memset(row, 255, gap);
    } else {
      std::memmove(row, row + gap, moved);
      std::memset(row + moved, 255, gap);
    }
    std::memset(row + static_cast<size_t>(width) * bpp, 255, stride - static_cast<size_t>(width) * bpp);
  }
}

// Moves whole rows by s; uncovered rows and the row padding become white.
void ShiftRows(uint8_t* plane, int width, int height, int bytesPerPixel, int s) {
  const size_t stride = static_cast<size_t>(RowStride(width, bytesPerPixel * 8));
  const size_t moved = static_cast<size_t>(height - std::abs(s)) * stride;
  const size_t gap = static_cast<size_t>(std::abs(s)) * stride;
  // Rows are stored bottom-up, so a positive s moves the content up the page.
  if (s > 0) {
    std::memmove(plane + gap, plane, moved);
    std::memset(plane, 255, gap);
  } else {
    std::memmove(plane, plane + gap, moved);
    std::memset(plane + moved, 255, gap);
  }
  // Whole strides were moved, old padding included, so the padding of every row is whitened
  // afterwards.
  const size_t used = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  for (int y = 0; y < height; ++y)
    std::memset(plane + static_cast<size_t>(y) * stride + used, 255, stride - used);
}

// Both planes must share size and pixel format. They may be the same buffer, because the counting
// is finished before any pixel moves.
void Centre(const uint8_t* analysed, uint8_t* plane, int width, int height, int bytesPerPixel, float percent,
            bool columns) {
  if (!analysed || !plane || width <= 0 || height <= 0) return;
  // trunc(length across x percent / 100) in single precision.
  const int across = columns ? height : width;
  // The limit is taken along the counted line: for columns of a page 3000 rows high, 0.5 percent
  // gives 15, so a column needs at least 16 dark pixels to count as content.
  const auto limit = SaturatedCast<int64_t>(static_cast<float>(across) * percent / 100.0f);
  const int s = CentringShift(DarkCounts(analysed, width, height, bytesPerPixel * 8, columns), limit);
  if (s == 0) return;
  if (columns)
    ShiftColumns(plane, width, height, bytesPerPixel, s);
  else
    ShiftRows(plane, width, height, bytesPerPixel, s);
}

}  // namespace

void CenterHorizontally(const uint8_t* analysed, const PageView& page, float percent, int32_t axes) {
  if (!(axes & kCenterHorizontal) || page.bitDepth != 8) return;
  Centre(analysed, page.gray, page.width, page.height, 1, percent, true);
}

void CenterVertically(const uint8_t* analysed, const PageView& page, float percent, int32_t axes) {
  if (!(axes & kCenterVertical) || page.bitDepth != 8) return;
  Centre(analysed, page.gray, page.width, page.height, 1, percent, false);
}

// Unlike the 8-bit form this does not check the bit depth; the caller must pass planes with three
// bytes per pixel.
void CenterHorizontallyRgb(const uint8_t* analysed, const PageView& page, float percent, int32_t axes) {
  if (!(axes & kCenterHorizontal)) return;
  Centre(analysed, page.color, page.width, page.height, 3, percent, true);
}

void CenterVerticallyRgb(const uint8_t* analysed, const PageView& page, float percent, int32_t axes) {
  if (!(axes & kCenterVertical)) return;
  Centre(analysed, page.color, page.width, page.height, 3, percent, false);
}

void CenterPageContent(CContentCenter& finder, const PageView& page, const ProcessSettings::Center& settings,
                       const RequestSeen<ContentCenterRequest>& seen) {
  const bool colour = page.bitDepth == 24;
  uint8_t* plane = colour ? page.color : page.gray;
  const int w = page.width, h = page.height;
  if (!plane || w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return;
  const int32_t axes = settings.type;
  if ((axes & (kCenterHorizontal | kCenterVertical)) == 0) return;

  // Both axes, the horizontal first, measured on `analysed`.
  const auto centre = [&](const uint8_t* analysed) {
    // The vertical pass can use a copy that missed the horizontal shift, since moving pixels
    // sideways does not change which row they lie in.
    if (colour) {
      CenterHorizontallyRgb(analysed, page, settings.checkscalehor, axes);
      CenterVerticallyRgb(analysed, page, settings.checkscalever, axes);
    } else {
      CenterHorizontally(analysed, page, settings.checkscalehor, axes);
      CenterVertically(analysed, page, settings.checkscalever, axes);
    }
  };
  // Here the page is its own measure, so the vertical pass counts the rows after the horizontal
  // shift has been applied.
  if (settings.allobj) {
    centre(plane);
    return;
  }

  // The margins are measured on a copy that keeps only the characters.
  ImageBuffer copy(w, h, colour ? 24 : 8);
  // Copies the buffer's full size, row padding included, so the page plane must have the same row
  // layout as ImageBuffer.
  std::memcpy(copy.Data(), plane, copy.pixels.size());
  ContentCenterRequest request;
  request.page.width = w;
  request.page.height = h;
  request.page.dpi = page.dpi;
  request.page.imageName = page.imageName;
  request.threshold = 160;
  request.page.bitDepth = colour ? 24 : 8;
  ImageBuffer binary;  // colour: the labelling sees the pixels whose grey is below 128
  if (colour) {
    MakeBinaryMaskRgb(plane, w, h, binary);
    // The request only borrows these buffers: binary has to live until FindTextBlock returns, and
    // copy until the centring is done.
    request.page.gray = binary.Data();
    request.page.color = copy.Data();
  } else {
    request.page.gray = copy.Data();
  }
  // Has to come before FindTextBlock, which erases pixels in the copy the request points to.
  ShowRequest(seen, request);
  finder.FindTextBlock(request);
  binary = ImageBuffer{};
  centre(copy.Data());
}

}  // namespace velodoc
