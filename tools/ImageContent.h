#pragma once
// The format of an image file told by its first bytes, whatever its name
// says. A stand-in for the tools until the image file kit tells formats by
// content itself; then the tools call the kit's check instead.
#include <cstdint>
#include <span>

#include "platform/imagefile/ImageFile.h"

namespace velodoc {

// JPEG (FF D8 FF), PNG (89 "PNG" 0D 0A 1A 0A), TIFF ("II*\0", "MM\0*" and
// their BigTIFF forms), BMP ("BM"); kUnknown for anything else.
ImageFormat ImageFormatOfContent(std::span<const uint8_t> bytes);

}  // namespace velodoc
