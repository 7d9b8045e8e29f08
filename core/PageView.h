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
#include <utility>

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

// A view of planes held in buffers: the grey plane, and the colour plane
// when one is given that is not empty and has the grey plane's size (depth 24
// then, else 8), at `dpi`.
inline PageView BufferViewOf(ImageBuffer& grey, ImageBuffer* colour, int32_t dpi) {
  PageView page;
  page.gray = grey.Empty() ? nullptr : grey.Data();
  const bool withColour = colour && !colour->Empty() && colour->bitCount == 24 &&
                          colour->width == grey.width && colour->height == grey.height;
  page.color = withColour ? colour->Data() : nullptr;
  page.width = grey.width;
  page.height = grey.height;
  page.bitDepth = withColour ? 24 : 8;
  page.dpi = dpi;
  return page;
}

// The same for a reader (an analyser, a tool, a test), at the grey plane's
// horizontal resolution. The view's planes must only be read.
inline PageView ReaderViewOf(const ImageBuffer& grey, const ImageBuffer* colour = nullptr,
                             std::string imageName = {}) {
  PageView page = BufferViewOf(const_cast<ImageBuffer&>(grey), const_cast<ImageBuffer*>(colour),
                               grey.xDpi > 0 ? grey.xDpi : kDefaultDpi);
  page.imageName = std::move(imageName);
  return page;
}

}  // namespace velodoc
