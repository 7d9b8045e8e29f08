#pragma once
// The page as every analyser and cleaner sees it: the engine's planes
// (borrowed, never freed by the callee), the page size, the depth of the page
// being worked on, its DPI and the image name for diagnostic lines. Every
// request record holds one of these first, then the class's own parameters.
//
// Planes follow core/Image.h: the grey plane 8-bit, the colour plane 24-bit
// BGR (null for a grey source), rows bottom-up, each padded to 4 bytes.
#include <cstdint>
#include <string>

#include "core/Image.h"

namespace velodoc {

struct PageView {
  uint8_t* gray = nullptr;   // the page in grey; an entry returns at once when it is null
  uint8_t* color = nullptr;  // 24-bit BGR of a colour page, or null
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitDepth = 8;  // 24 when the page is worked on in colour, else 8
  int32_t dpi = kDefaultDpi;
  std::string imageName;

  // The common refusal of every entry: no grey plane, or a size that is not
  // positive or above the page limit.
  bool Usable() const {
    return gray != nullptr && width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
  }
  bool HasColour() const { return color != nullptr && bitDepth == 24; }
  int GrayStride() const { return GrayRowStride(width); }
  int ColorStride() const { return RgbRowStride(width); }
};

}  // namespace velodoc
