#include "cleanup/BkColorChanger.h"

#include <memory>
#include <vector>

#include "imaging/PixelOps.h"

namespace velodoc {

namespace {

// The recoloured value of every channel value at every lightness, for one
// target channel: 64 KiB, so that a page costs one look-up per channel.
using RecolourTable = std::array<std::array<uint8_t, 256>, 256>;

std::unique_ptr<RecolourTable> MakeRecolourTable(int target) {
  auto table = std::make_unique<RecolourTable>();
  for (int l = 0; l < 256; ++l)
    for (int v = 0; v < 256; ++v) (*table)[l][v] = RecolourChannel(v, l, target);
  return table;
}

}  // namespace

void CBkColorChanger::ChangeBkColor(const BkColorChangerRequest& request) {
  m_request = request;
  const PageView& page = request.page;
  if (!page.color || page.bitDepth != 24 || page.width <= 0 || page.height <= 0) return;
  const int w = page.width, h = page.height;

  // Pictures: only when some are left out, and only from this page's grey.
  const bool spare = request.pictureKind != 0 && page.gray != nullptr;
  if (spare) {
    // Pictures of 25 mm and more; they are not changed.
    PhotoDetectorRequest photo = PhotoRequestOver(page);
    photo.openingPasses = request.openingPasses;
    photo.pictureKind = request.pictureKind;
    m_detector.Detect(photo);
  }
  static const std::vector<PageRect> none;
  const std::vector<PageRect>& pictures = spare ? m_detector.Pictures() : none;

  const int tR = static_cast<int>(request.targetColour & 0xFF);
  const int tG = static_cast<int>((request.targetColour >> 8) & 0xFF);
  const int tB = static_cast<int>((request.targetColour >> 16) & 0xFF);
  const std::unique_ptr<RecolourTable> blue = MakeRecolourTable(tB);
  const std::unique_ptr<RecolourTable> green = MakeRecolourTable(tG);
  const std::unique_ptr<RecolourTable> red = MakeRecolourTable(tR);

  const size_t stride = static_cast<size_t>(page.ColorStride());
  PictureRows rows(pictures, w);
  std::vector<uint8_t> lightness(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    uint8_t* p = page.color + y * stride;
    const uint8_t* inside = rows.Inside(y);
    GreyPlaneFromBgr(p, lightness.data(), w, 1);  // L of the row by the grey rule
    for (int x = 0; x < w; ++x, p += 3) {
      if (inside && inside[x]) continue;
      const int l = lightness[static_cast<size_t>(x)];
      p[0] = (*blue)[l][p[0]];
      p[1] = (*green)[l][p[1]];
      p[2] = (*red)[l][p[2]];
    }
  }
}

}  // namespace velodoc
