/*
 * Turns a page file into grey and colour planes, trying PGM first by the file's leading bytes and
 * handing everything else to a temporary engine. DecodePage makes that choice, and DecodeGreyPage
 * runs the same path but keeps just the grey plane. Failures come back as nullopt with the reason
 * in error.
 */
#include "bench/page_report/PageDecoder.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "core/Files.h"
#include "engine/ImageProcessor.h"

namespace velodoc {

namespace {

// PGM: "P5" (binary) or "P2" (text), maximum value up to 65535; values are
// scaled to 0..255.
std::optional<ImageBuffer> DecodePgm(const std::vector<uint8_t>& bytes, std::string& error) {
  size_t at = 2;
  // Skips blanks and # comments, then reads one unsigned number, leaving the position on the byte
  // after its last digit. It returns false at the end of the data or on a non-digit.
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
  // Exactly one byte is skipped, because a binary sample may itself have the value of a blank.
  ++at;  // the single blank after the header
  // This one check covers the whole raster, so the binary branch below can index without testing
  // bounds.
  if (binary && bytes.size() < at + static_cast<size_t>(w * h * sampleBytes)) {
    error = "truncated PGM";
    return std::nullopt;
  }
  ImageBuffer page(static_cast<int>(w), static_cast<int>(h), 8, 255);
  for (int y = 0; y < h; ++y) {
    // PGM stores the top row first and the planes are bottom-up, so file row 0 lands in row h - 1.
    uint8_t* dst = page.Row(static_cast<int>(h - 1 - y));
    for (int x = 0; x < w; ++x) {
      long long v = 0;
      if (binary) {
        // Two-byte samples are big-endian: bytes 1 and 2 give 258.
        v = sampleBytes == 2 ? (bytes[at] << 8 | bytes[at + 1]) : bytes[at];
        at += sampleBytes;
      } else if (!token(v)) {
        error = "truncated PGM";
        return std::nullopt;
      }
      // Clamped first, so the result stays within 255; with a maximum of 1023, 512 becomes 127.
      dst[x] = static_cast<uint8_t>(std::min<long long>(v, maxValue) * 255 / maxValue);
    }
  }
  page.xDpi = page.yDpi = kDefaultDpi;
  return page;
}

}  // namespace

std::optional<DecodedPage> DecodePage(const std::filesystem::path& path, std::string& error) {
  std::vector<uint8_t> head;
  if (!ReadFileBytes(path, head, uint64_t{1} << 31)) {
    error = "cannot read the file";
    return std::nullopt;
  }
  if (head.size() >= 2 && head[0] == 'P' && (head[1] == '5' || head[1] == '2')) {
    auto grey = DecodePgm(head, error);
    if (!grey) return std::nullopt;
    return DecodedPage{std::move(*grey), ImageBuffer(), 8};
  }
  head.clear();
  // Everything else as the engine loads it.
  CImageProcessor engine;
  if (!engine.ReadWholeFile(path)) {
    error = "cannot read the file";
    return std::nullopt;
  }
  if (!engine.LoadImageFile(path, true)) {
    error = "not a decodable image";
    return std::nullopt;
  }
  DecodedPage page{std::move(engine.m_gray), std::move(engine.m_color), engine.m_nSrcBitCount};
  page.grey.xDpi = page.colour.xDpi = engine.m_nXDpi;
  page.grey.yDpi = page.colour.yDpi = engine.m_nYDpi;
  return page;
}

std::optional<ImageBuffer> DecodeGreyPage(const std::filesystem::path& path, std::string& error) {
  auto page = DecodePage(path, error);
  if (!page) return std::nullopt;
  return std::move(page->grey);
}

}  // namespace velodoc
