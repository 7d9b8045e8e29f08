#include "bench/page_report/PageDecoder.h"

#include <png.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "core/Files.h"
#include "core/Units.h"

namespace velodoc {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The resolution of a PNG's pHYs chunk in pixels per metre, or 0.
int PngDpi(const std::vector<uint8_t>& bytes) {
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = BigEndian32(&bytes[at]);
    if (length > bytes.size() - at - 12) break;
    if (std::memcmp(&bytes[at + 4], "pHYs", 4) == 0 && length >= 9 && bytes[at + 16] == 1) {
      return PixelsPerMetreToDpi(BigEndian32(&bytes[at + 8]));
    }
    if (std::memcmp(&bytes[at + 4], "IDAT", 4) == 0) break;
    at += 12 + length;
  }
  return 0;
}

std::optional<ImageBuffer> DecodePng(const std::vector<uint8_t>& bytes, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    error = image.message;
    return std::nullopt;
  }
  const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  image.format = colour ? PNG_FORMAT_BGR : PNG_FORMAT_GRAY;
  const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) {
    png_image_free(&image);
    error = "unsupported size";
    return std::nullopt;
  }
  const size_t rowBytes = static_cast<size_t>(w) * (colour ? 3 : 1);
  std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(h));
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, pixels.data(), static_cast<png_int_32>(rowBytes), nullptr)) {
    error = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  ImageBuffer page(w, h, 8, 255);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = pixels.data() + static_cast<size_t>(h - 1 - y) * rowBytes;  // file rows top-down
    uint8_t* dst = page.Row(y);
    for (int x = 0; x < w; ++x) dst[x] = colour ? GreyOf(src[3 * x], src[3 * x + 1], src[3 * x + 2]) : src[x];
  }
  const int dpi = PngDpi(bytes);
  page.xDpi = page.yDpi = dpi > 0 ? dpi : kDefaultDpi;
  return page;
}

// PGM: "P5" (binary) or "P2" (text), maximum value up to 65535; values are
// scaled to 0..255.
std::optional<ImageBuffer> DecodePgm(const std::vector<uint8_t>& bytes, std::string& error) {
  size_t at = 2;
  const auto token = [&](long long& value) {
    for (;;) {
      while (at < bytes.size() && std::isspace(bytes[at])) ++at;
      if (at < bytes.size() && bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
        continue;
      }
      break;
    }
    if (at >= bytes.size() || !std::isdigit(bytes[at])) return false;
    value = 0;
    while (at < bytes.size() && std::isdigit(bytes[at]) && value < (1LL << 40))
      value = value * 10 + (bytes[at++] - '0');
    return true;
  };
  long long w = 0, h = 0, maxValue = 0;
  if (!token(w) || !token(h) || !token(maxValue) || w <= 0 || h <= 0 || w > kMaxImageSide ||
      h > kMaxImageSide || maxValue <= 0 || maxValue > 65535) {
    error = "malformed PGM header";
    return std::nullopt;
  }
  const bool binary = bytes[1] == '5';
  const int sampleBytes = maxValue > 255 ? 2 : 1;
  ++at;  // the single blank after the header
  if (binary && bytes.size() < at + static_cast<size_t>(w * h * sampleBytes)) {
    error = "truncated PGM";
    return std::nullopt;
  }
  ImageBuffer page(static_cast<int>(w), static_cast<int>(h), 8, 255);
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = page.Row(static_cast<int>(h - 1 - y));
    for (int x = 0; x < w; ++x) {
      long long v = 0;
      if (binary) {
        v = sampleBytes == 2 ? (bytes[at] << 8 | bytes[at + 1]) : bytes[at];
        at += sampleBytes;
      } else if (!token(v)) {
        error = "truncated PGM";
        return std::nullopt;
      }
      dst[x] = static_cast<uint8_t>(std::min<long long>(v, maxValue) * 255 / maxValue);
    }
  }
  page.xDpi = page.yDpi = kDefaultDpi;
  return page;
}

}  // namespace

std::optional<ImageBuffer> DecodeGreyPage(const std::filesystem::path& path, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, uint64_t{1} << 31)) {
    error = "cannot read the file";
    return std::nullopt;
  }
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) return DecodePng(bytes, error);
  if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '2'))
    return DecodePgm(bytes, error);
  error = "not a PNG or PGM file";
  return std::nullopt;
}

}  // namespace velodoc
