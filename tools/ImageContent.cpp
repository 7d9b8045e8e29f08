/*
 * Tells an image's format by comparing its leading bytes with fixed signatures, one format after
 * another, and gives kUnknown when none matches.
 */
#include "tools/ImageContent.h"

#include <algorithm>
#include <initializer_list>

namespace velodoc {

namespace {

// The length is compared first, so an empty or short span is just no match and std::equal does not
// read past its end.
bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

ImageFormat ImageFormatOfContent(std::span<const uint8_t> bytes) {
  if (StartsWith(bytes, {0xFF, 0xD8, 0xFF})) return ImageFormat::kJpeg;
  if (StartsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::kPng;
  if (StartsWith(bytes, {'I', 'I', 42, 0}) || StartsWith(bytes, {'M', 'M', 0, 42}) ||
      StartsWith(bytes, {'I', 'I', 43, 0}) || StartsWith(bytes, {'M', 'M', 0, 43}))
    return ImageFormat::kTiff;
  if (StartsWith(bytes, {'B', 'M'})) return ImageFormat::kBmp;
  return ImageFormat::kUnknown;
}

}  // namespace velodoc
